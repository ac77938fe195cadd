// Orvo_CrossingEnvelope: envelopes of band-limited columns (normally a
// filter-bank output) sampled at their extrema: times, levels in Pa and dB,
// and the level slopes between extrema.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

#include "cues/crossing_envelopes.h"
#include "cues/cue_frame.h"
#include "frame/operation_frame.h"
#include "frame/operations.h"
#include "frame/wave_helpers.h"
#include "numeric/parallel.h"

// Laid out by the host from the template, in template order: per flag and
// parameter an encountered indicator, its values, one parameter-set
// indicator per value.
struct Orvo_CrossingEnvelopeParams {
    // /CF
    int CFFlagEncountered;
    double CF;
    int CFFlagParamsSet[1];
    // /CFS
    int CFSFlagEncountered;
    waveHndl CFs;
    int CFSFlagParamsSet[1];
    // /DB
    int DBFlagEncountered;
    DataFolderAndName dBEnv_dest;
    int DBFlagParamsSet[1];
    // /DTDB
    int DTDBFlagEncountered;
    DataFolderAndName dtdBEnv_dest;
    int DTDBFlagParamsSet[1];
    // /PA
    int PAFlagEncountered;
    DataFolderAndName PaEnv_dest;
    int PAFlagParamsSet[1];
    // /DTPA
    int DTPAFlagEncountered;
    DataFolderAndName dtPaEnv_dest;
    int DTPAFlagParamsSet[1];
    // /ABS
    int ABSFlagEncountered;
    double ABS;
    int ABSFlagParamsSet[1];
    // /X
    int XFlagEncountered;
    DataFolderAndName timeX_dest;
    int XFlagParamsSet[1];
    // /XN
    int XNFlagEncountered;
    DataFolderAndName Cnt_dest;
    int XNFlagParamsSet[1];
    // /TR
    int TRFlagEncountered;
    double TruncateRows;
    int TRFlagParamsSet[1];
    // /DF
    int DFFlagEncountered;
    DataFolderHandle DFFolder;
    int DFFlagParamsSet[1];
    // /N
    int NFlagEncountered;
    Handle baseNameStr;
    int NFlagParamsSet[1];
    int InputWaveEncountered;
    WaveRange InputWave;
    int InputWaveParamsSet[1];
    int InputWave2Encountered;
    WaveRange InputWave2;
    int InputWave2ParamsSet[1];
    int calledFromFunction;
    int calledFromMacro;
};

namespace {

using namespace orvo;

// Output size from which the columns are written with stores that bypass the
// caches: beyond the last-level cache the values would only evict others.
constexpr int64_t kStreamBytes = int64_t(32) << 20;

// A stage of which at most this much was written is kept for the next call:
// a command repeated on data of one size then writes into mapped pages
// instead of paying for fresh ones.
constexpr int64_t kKeptStageBytes = int64_t(128) << 20;

// The row outputs in the order they are made; the counts come last.
enum { kDB, kDtDB, kPa, kDtPa, kTimes, kRowOutputs };

struct KeptStage {
    std::mutex mutex;
    std::unique_ptr<float[]> block;
    int64_t floats = 0;
};

KeptStage& keptStage() {
    static KeptStage kept;
    return kept;
}

// Rows a column takes from the stage at a time: its blocks of extrema follow
// one another inside them, so that each column's rows lie in few long runs
// even when the columns are searched side by side.
constexpr int64_t kChunkRows = 8192;

// Every column's rows until the largest count is known: per output, room for
// `capacity` rows; the columns take their chunks at a cursor they share.
class RowStage {
public:
    RowStage(int outputs, int64_t capacity) : outputs_(outputs), capacity_(capacity) {
        const int64_t floats = outputs * capacity;
        KeptStage& kept = keptStage();
        std::lock_guard<std::mutex> lock(kept.mutex);
        if (kept.block && kept.floats >= floats) {
            block_ = std::move(kept.block);
            floats_ = kept.floats;
            kept.floats = 0;
            return;
        }
        kept.block.reset();
        kept.floats = 0;
        block_ = std::make_unique_for_overwrite<float[]>(static_cast<size_t>(floats));
        floats_ = floats;
        adviseSequentialFill(block_.get(), floats * static_cast<int64_t>(sizeof(float)));
    }
    ~RowStage() {
        if (outputs_ * cursor_.load() * static_cast<int64_t>(sizeof(float)) > kKeptStageBytes) return;
        KeptStage& kept = keptStage();
        std::lock_guard<std::mutex> lock(kept.mutex);
        kept.block = std::move(block_);
        kept.floats = floats_;
    }
    RowStage(const RowStage&) = delete;
    RowStage& operator=(const RowStage&) = delete;

    // The first of n rows for one column (within the capacity while each
    // column takes no more than its cap).
    int64_t take(int64_t n) { return cursor_.fetch_add(n); }
    float* output(int j) const { return block_.get() + j * capacity_; }

private:
    int outputs_;
    int64_t capacity_;
    std::unique_ptr<float[]> block_;
    int64_t floats_ = 0;
    std::atomic<int64_t> cursor_{0};
};

// One column's search into the stage: rows from its current chunk, a new
// chunk (never past the column's cap) when that one is full, and the runs of
// rows it gave (the rows of one chunk merge into one run).
class StageSink : public EnvelopeSink {
public:
    StageSink(RowStage& stage, const int* asked, int askedCount, int64_t cap, std::vector<StagedRun>& runs)
        : stage_(stage), asked_(asked), askedCount_(askedCount), cap_(cap), runs_(runs) {}
    EnvelopeRows take(int64_t first, int64_t n, int64_t* granted) override {
        if (left_ == 0) {
            left_ = std::min(kChunkRows, cap_ - first);
            next_ = stage_.take(left_);
        }
        *granted = std::min(n, left_);
        const int64_t at = next_;
        next_ += *granted, left_ -= *granted;
        if (!runs_.empty() && runs_.back().at + runs_.back().n == at) runs_.back().n += *granted;
        else runs_.push_back(StagedRun{at, *granted});
        float* p[kRowOutputs] = {};
        for (int j = 0; j < askedCount_; ++j) p[asked_[j]] = stage_.output(j) + at;
        return EnvelopeRows{p[kTimes], p[kDB], p[kDtDB], p[kPa], p[kDtPa]};
    }

private:
    RowStage& stage_;
    const int* asked_;
    int askedCount_;
    int64_t cap_;    // rows the column may fill in all
    std::vector<StagedRun>& runs_;
    int64_t next_ = 0, left_ = 0;
};

}  // namespace

int ExecuteOrvo_CrossingEnvelope(Orvo_CrossingEnvelopeParams* p) {
    using namespace orvo;
    static const char kOp[] = "Orvo_CrossingEnvelope";

    // 1-2. The input, or two one-column inputs joined as two columns.
    CueInput in;
    const bool haveSecond = isGiven(p->InputWave2Encountered, p->InputWave2ParamsSet[0]);
    if (!isGiven(p->InputWaveEncountered, p->InputWaveParamsSet[0])) return NOWAV;
    if (int err = getCueInput(p->InputWave, haveSecond, &p->InputWave2, in)) return err;
    const CountInt rows = in.info.rows();
    const CountInt channels = in.info.columns();   // a plain signal is one column

    // 3. Centre frequencies and the highest of them.
    const bool haveCF = p->CFFlagEncountered != 0;
    const bool haveCFs = p->CFSFlagEncountered != 0;
    std::vector<double> cfs;
    double F = 0;
    if (haveCFs) {
        InputWave info;
        if (int err = getInputWave(p->CFs, kAnyWaveType, info)) return err;
        if (info.rows() != channels) return ORVO_CF_CHANNELS_MISMATCH;
        if (info.type != NT_FP64) return ORVO_NEED_FP64;
        const double* data = nullptr;
        if (int err = getWaveData(p->CFs, &data)) return err;
        cfs.assign(data, data + channels);
        F = getHighestFiniteFrequency(cfs.data(), channels);
        if (haveCF) notice("Orvo_CrossingEnvelope: /F flag overridden by /CFs flag.\r");
    } else if (haveCF) {
        if (!std::isfinite(p->CF) || p->CF < 0) {
            notice("%s: /CF must be a finite frequency of 0 Hz or more\r", kOp);
            return ORVO_FREQUENCY_RANGE;
        }
        cfs.assign(static_cast<size_t>(channels), p->CF);
        F = p->CF;
    } else {
        cfs.assign(static_cast<size_t>(channels), 1.0);
        F = 0.5 / in.info.delta;
    }

    // 4. Outputs.
    const bool wantDB = p->DBFlagEncountered != 0, wantDtDB = p->DTDBFlagEncountered != 0;
    const bool wantPa = p->PAFlagEncountered != 0, wantDtPa = p->DTPAFlagEncountered != 0;
    const bool wantX = p->XFlagEncountered != 0, wantN = p->XNFlagEncountered != 0;
    if (!(wantDB || wantDtDB || wantPa || wantDtPa || wantX || wantN)) return ORVO_NO_OUTPUT_REQUESTED;
    // /ABS alone or absent: absolute levels; /ABS=v signed when v < 1.
    const bool absolute = !isGiven(p->ABSFlagEncountered, p->ABSFlagParamsSet[0]) || !(p->ABS < 1);
    const bool truncate = !(isGiven(p->TRFlagEncountered, p->TRFlagParamsSet[0]) && p->TruncateRows <= 0);

    // 5. Row budget.
    const float sampleRate = static_cast<float>(1.0 / in.info.delta);
    const int64_t N = getEnvelopeRowBudget(F, sampleRate, rows);

    // 6. Destinations: every one named first, then refused when two name one
    // wave or one would replace an input the search still reads.
    DestContext dests;
    if (int err = beginDestinations(dests, p->DFFlagEncountered, p->DFFolder)) return err;
    char base[MAX_OBJ_NAME + 1];
    if (int err = getBaseName(p->NFlagEncountered, p->NFlagParamsSet[0], p->baseNameStr, "CrossingEnvs",
                              p->InputWave.waveH, base))
        return err;
    DestWave dB, dtdB, pa, dtPa, times, counts;
    auto resolve = [&](bool want, int enc, const DataFolderAndName& spec, int set, const char* suffix,
                       DestWave& d) -> const DestWave* {
        if (!want) return nullptr;
        char name[MAX_OBJ_NAME + 1];
        joinName(name, base, suffix);
        resolveDest(dests, enc, spec, set, name, d);
        return &d;
    };
    const DestWave* all[] = {
        resolve(wantDB, p->DBFlagEncountered, p->dBEnv_dest, p->DBFlagParamsSet[0], "_EnvdB", dB),
        resolve(wantDtDB, p->DTDBFlagEncountered, p->dtdBEnv_dest, p->DTDBFlagParamsSet[0], "_EnvdtdB", dtdB),
        resolve(wantPa, p->PAFlagEncountered, p->PaEnv_dest, p->PAFlagParamsSet[0], "_EnvPa", pa),
        resolve(wantDtPa, p->DTPAFlagEncountered, p->dtPaEnv_dest, p->DTPAFlagParamsSet[0], "_EnvdtPa", dtPa),
        resolve(wantX, p->XFlagEncountered, p->timeX_dest, p->XFlagParamsSet[0], "_EnvX", times),
        resolve(wantN, p->XNFlagEncountered, p->Cnt_dest, p->XNFlagParamsSet[0], "_EnvN", counts)};
    if (int err = refuseSharedDestinations(kOp, {all[0], all[1], all[2], all[3], all[4], all[5]})) return err;
    if (int err = refuseDestinationsOnInputs(kOp, {all[0], all[1], all[2], all[3], all[4], all[5]},
                                             {in.first, in.second}))
        return err;

    // Every column searched, in parallel, into compact rows: the outputs
    // are made once the largest count is known, at their final size, and
    // written whole.
    const CountInt columnsTotal = channels * in.info.layers() * in.info.chunks();
    FilterBank bank;
    bank.samples = in.samples;
    bank.centerFreqs = cfs.data();
    bank.sampleRate = sampleRate;
    bank.startX = static_cast<float>(in.info.offset);
    bank.rows = rows;
    bank.channels = channels;
    bank.firstRow = in.range.first;
    bank.lastRow = in.range.specified ? in.range.last : rows;

    const bool wantRows[kRowOutputs] = {wantDB, wantDtDB, wantPa, wantDtPa, wantX};
    static const int kRowBits[kRowOutputs] = {kEnvelopeDB, kEnvelopeDtDB, kEnvelopePa, kEnvelopeDtPa,
                                              kEnvelopeTimes};
    DestWave* rowDest[kRowOutputs] = {&dB, &dtdB, &pa, &dtPa, &times};
    static const char* const kRowUnits[kRowOutputs] = {"dB", "dB'", "Pa", "Pa'", "s"};
    int asked[kRowOutputs];   // the wanted row outputs, in order
    int askedCount = 0, selection = 0;
    for (int o = 0; o < kRowOutputs; ++o)
        if (wantRows[o]) asked[askedCount++] = o, selection |= kRowBits[o];

    // A column fills at most N - 1 rows, and no more than the rows searched.
    const int64_t searched = std::max<int64_t>(
        0, std::min<int64_t>(rows - 2, bank.lastRow) - std::max<int64_t>(1, bank.firstRow) + 1);
    const int64_t perColumn = std::min<int64_t>(std::max<int64_t>(N - 1, 0), searched);
    RowStage stage(askedCount, perColumn * columnsTotal);
    std::vector<std::vector<StagedRun>> runs(static_cast<size_t>(columnsTotal));
    std::vector<int64_t> found(static_cast<size_t>(columnsTotal), 0);
    std::vector<char> done(static_cast<size_t>(columnsTotal), 0);
    const std::vector<int64_t> order = highestFrequencyFirst(cfs.data(), channels, columnsTotal);
    parallelFor(columnsTotal, [&](int64_t i) {
        const int64_t c = order[i];
        StageSink sink(stage, asked, askedCount, perColumn, runs[c]);
        int64_t k = 0;
        if (getEnvelopes(c, bank, absolute, N, selection, sink, &k) == 2 || !hasFiniteFrequency(bank, c)) return;
        found[c] = k, done[c] = 1;
    });

    // The rows kept: the largest count, unless every row is kept or no
    // column found an extremum.
    int64_t K = 0;
    for (CountInt c = 0; c < columnsTotal; ++c) K = std::max(K, found[c]);
    const int64_t kept = truncate && K >= 1 ? K : N;

    // The outputs, written whole: a column's rows, then NaN to the end; a
    // column not searched (its frequency is not finite) keeps zeros.
    const CountInt* dims = in.info.dims;
    const CountInt columnDim = haveSecond ? 2 : dims[1];
    HeldWaves held;
    float* data[kRowOutputs] = {};
    auto prepare = [&](DestWave& d, const char* units, int options, CountInt n0, CountInt n1, CountInt n2,
                       CountInt n3, float** values) -> int {
        if (int err = makeDestWave(d, options, n0, n1, n2, n3, NT_FP32)) return err;
        if (int e = held.hold(d.wave)) return e;
        if (int e = copyRowAndColumnUnits(in.first, d.wave)) return e;
        if (int e = setUnits(d.wave, -1, units)) return e;
        return getWaveData(d.wave, values);
    };
    for (int j = 0; j < askedCount; ++j) {
        const int o = asked[j];
        if (int err = prepare(*rowDest[o], kRowUnits[o], kDestReplace | kOpDestWaveContentsUndefined, kept,
                              columnDim, dims[2], dims[3], &data[o]))
            return err;
    }
    float* countValues = nullptr;
    if (wantN)
        if (int err = prepare(counts, "s", kDestReplace, channels, dims[2], dims[3], 0, &countValues)) return err;
    // Outputs larger than the caches are written past them.
    const int64_t written = kept * columnsTotal * askedCount;
    const bool stream = written * static_cast<int64_t>(sizeof(float)) >= kStreamBytes;
    parallelForWork(columnsTotal, written, [&](int64_t c) {
        for (int j = 0; j < askedCount; ++j) {
            float* to = data[asked[j]] + c * kept;
            if (!done[c]) std::fill(to, to + kept, 0.0f);
            else writeEnvelopeColumn(to, stage.output(j), runs[c].data(), static_cast<int64_t>(runs[c].size()),
                                     kept, stream);
        }
    });
    if (countValues)
        for (CountInt c = 0; c < columnsTotal; ++c) countValues[c] = static_cast<float>(found[c]);

    // Marked and bound.
    for (const DestWave* d : all)
        if (d)
            if (int err = finishDest(*d)) return err;
    return 0;
}

int RegisterOrvo_CrossingEnvelope() {
    static const char kTemplate[] =
        "Orvo_CrossingEnvelope "
        "/CF=number:CF "
        "/CFS=wave:CFs "
        "/DB[=DataFolderAndName:{dBEnv_dest,real}] "
        "/DTDB[=DataFolderAndName:{dtdBEnv_dest,real}] "
        "/PA[=DataFolderAndName:{PaEnv_dest,real}] "
        "/DTPA[=DataFolderAndName:{dtPaEnv_dest,real}] "
        "/ABS[=number:ABS] "
        "/X[=DataFolderAndName:{timeX_dest,real}] "
        "/XN[=DataFolderAndName:{Cnt_dest,real}] "
        "/TR[=number:TruncateRows] "
        "/DF=dataFolderRef "
        "/N[=string:baseNameStr] waveRange:InputWave [, waveRange:InputWave2]";
    return RegisterOperation(kTemplate, kOperationVars_CrossingEnvelope.numVars, kOperationVars_CrossingEnvelope.strVars,
                             static_cast<int>(sizeof(Orvo_CrossingEnvelopeParams)),
                             orvo::executeEntry<Orvo_CrossingEnvelopeParams, ExecuteOrvo_CrossingEnvelope>(), 0);
}
