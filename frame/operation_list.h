// Every operation of the plug-in in registration order, with its numeric and
// string output-variable lists (";"-separated, "" for none). XOPMain
// registers them in this order.
#pragma once

// X(Name, numericVariables, stringVariables)
#define ORVO_OPERATIONS(X) \
    X(NeuronsIPD, "V_IPDLabelShift;V_NeuronWidth;V_IPDdelta;V_MaxHalfMaxOffset;V_HalfMaxima_Min;V_HalfMaxima_Max;V_Maxima_Min;V_Maxima_Max", "") \
    X(NeuronsILD, "V_ILDLabelShift;V_HalfMaxima_Min;V_HalfMaxima_Max;V_ILDdelta;", "") \
    X(ActivityAtTime, "V_FreqAvgLimit;V_FreqMaxLimitTime;", "S_MflagLeft;S_MflagRight;S_HMflagLeft;S_HMflagRight;S_PflagHM;S_PflagM;S_ACCflag") \
    X(ActivityOverTime, "V_FreqAvgLimit;", "S_HMflag;S_Mflag;S_PflagHM;S_PflagM;S_Xflag;S_YflagDF;S_YflagHM;S_YflagM;S_ACCflag;") \
    X(ActivityAlpha, "", "S_ATflagName;S_OTflagPrefix;") \
    X(RepAtTime, "V_FreqAvgLimit;V_FreqMaxLimitTime;", "") \
    X(RepOverTime, "V_FreqAvgLimit;", "") \
    X(CrossingEnvelope, "", "") \
    X(CrossingCarrierCues, "", "") \
    X(CrossingCarrierStats, "V_ITD_avg;V_ITD_sdev;V_ITD_npnts;V_ITD_skew;V_ITD_kurt;V_ITD_median;V_ITD_Q25;V_ITD_Q75;V_ITD_IQR;V_ITD_Qnpnts;V_ITD_MAD;V_ITD_Mode;V_ILD_avg;V_ILD_sdev;V_ILD_npnts;V_ILD_skew;V_ILD_kurt;V_ILD_median;V_ILD_Q25;V_ILD_Q75;V_ILD_IQR;V_ILD_Qnpnts;V_ILD_MAD;V_ILD_Mode", "") \
    X(CrossingEnvelopeWeights, "V_AvgLimit", "") \
    X(CrossingEnvelopeCues, "", "") \
    X(FilterCenterFreqs, "", "") \
    X(FilterBiquadCoefs, "V_FilterRMS;V_FilterWidth", "") \
    X(FilterBiquad, "", "") \
    X(FilterBankBiquadCoefs, "", "") \
    X(FilterBankBiquad, "", "") \
    X(SignalBinaural, "V_DFT;V_Seed;V_Seed2;V_Seed3;", "S_ToneFreqs") \
    X(SignalGaussian, "V_DFT;V_Seed;", "") \
    X(SignalSweep, "", "") \
    X(SignalAM, "V_AMFreq;V_AMFreq2;", "") \
    X(HilbertEnvelope, "", "") \
    X(HilbertCarrierCues, "", "") \
    X(DFTSizeList, "", "S_RateList;S_RateList_sec;S_RateList_ms;S_RateList_ms_pnts;") \
    X(DFTSpectrum, "", "") \
    X(DFTScaleShift, "", "") \
    X(Test, "V_Number", "") \
    X(ImageEdges, "", "") \
    X(ColorTable, "V_R;V_G;V_B;V_A;V_Index;V_Rows;", "S_ColorTableList;") \
    X(Extrema, "V_Min;V_Max;V_MinMag;V_MaxMag;V_MinInd;V_MaxInd;V_MinMagInd;V_MaxMagInd;", "") \
    X(Correlate, "V_AvgMax;V_AvgMaxLag;V_AvgMin;V_AvgMinLag;", "") \
    X(Convolve, "", "") \
    X(Histogram, "V_Peak;V_PeakLoc;V_Trough;V_TroughLoc;", "") \
    X(Stats, "V_avg;V_sdev;V_npnts;V_wtsum;V_rms;V_skew;V_kurt", "") \
    X(StatsQuartiles, "V_median;V_Q25;V_Q75;V_IQR;V_npnts;V_MAD;V_Mode", "") \
    X(OctaveSmooth, "", "") \
    X(RampOnOff, "", "") \
    X(WavePeaks, "V_AvgdB;V_MediandB;V_Q1dB;V_Q2dB;V_Q3dB;V_MindB;V_MaxdB;", "") \
    X(Interpolate, "", "") \
    X(MLS, "", "") \
    X(GolayCodes, "", "") \
    X(StatsRows, "", "") \
    X(StatsColumns, "", "") \
    X(Normalize, "", "")
