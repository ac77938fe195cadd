// Orvo_Test: a harness for the strided block copy. It checks up to three
// source waves, makes one or two cleared destinations, and copies b runs of
// a values from the source (run stride sa) into DES1 (run stride tc).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "frame/destination_plan.h"
#include "frame/operation_frame.h"
#include "frame/operations.h"
#include "numeric/vdsp.h"
#include "records/Orvo_Test.h"   // Orvo_TestParams, written from kTemplate
#include "stats/data_utils.h"

using namespace orvo;

namespace {

constexpr CountInt kDES1Rows = 10;
constexpr CountInt kDES1Columns = 10;
// Largest count or stride taken (2^40): far beyond any wave, and exact and
// in range as a 64-bit integer.
constexpr double kMaxCount = 1099511627776.0;
// Most values DES2 may have (2^26, 256 MB of floats).
constexpr CountInt kMaxDES2Points = CountInt{1} << 26;

// A flag's number truncated to an integer, 0 when absent.
double countOr0(int encountered, int paramSet, double v) {
    return std::trunc(numberOr(encountered, paramSet, v, 0.0));
}

// True when runs r = 0..runs-1 of runLength flat indices starting at r*stride
// all lie in 0..size-1 (no runs: nothing is touched). Worked in double, so
// huge or infinite requests fail instead of overflowing.
bool blockFits(double runLength, double runs, double stride, double size) {
    if (runLength <= 0 || runs <= 0) return true;
    const double lastStart = (runs - 1) * stride;
    return std::min(0.0, lastStart) >= 0 && std::max(0.0, lastStart) + runLength <= size;
}

int refuseBlock(double a, double b, double stride, const char* verb, const char* wave, double size) {
    notice("Orvo_Test: %g runs of %g values at stride %g %s past the end of %s (%g values)\r", b, a, stride, verb,
           wave, size);
    return NUMBER_OUT_OF_RANGE;
}

}  // namespace

int ExecuteOrvo_Test(Orvo_TestParams* p) {
    // Block sizes and strides; the sources.
    const double a = countOr0(p->N1FlagEncountered, p->N1FlagParamsSet[0], p->N1);
    const double b = countOr0(p->N2FlagEncountered, p->N2FlagParamsSet[0], p->N2);
    const double sa = countOr0(p->DES1FlagEncountered, p->DES1FlagParamsSet[1], p->destSpec1_N);
    const double tc = countOr0(p->DES2FlagEncountered, p->DES2FlagParamsSet[1], p->destSpec2_N);
    const double c = countOr0(p->DES2FlagEncountered, p->DES2FlagParamsSet[2], p->destSpec2_N2);

    InputWave src;
    if (p->SRCFlagEncountered) {
        int err = getInputWave(p->Source, NT_FP32, src);
        // A copy source of any other type is answered with 10003, the code
        // scripts using this harness test for; the notice says what is
        // wanted, since that code's text speaks of 64-bit floats.
        if (err == ORVO_NEED_FP32) {
            notice("Orvo_Test: the source must hold 32-bit floats\r");
            err = ORVO_NEED_FP64;
        }
        if (err) return err;
    }
    InputWave checked;
    if (p->SRC2FlagEncountered) {
        if (int err = getInputWave(p->Source2, NT_FP32, checked)) return err;
    }
    if (p->SRC3FlagEncountered) {
        if (int err = getInputWave(p->Source3, NT_FP32, checked)) return err;
    }

    // The copy must stay inside both waves; a request that does not is
    // refused before anything is made.
    // Counts and strides must be whole numbers an index can hold; DES2's
    // sizes must make a wave of at most kMaxDES2Points.
    const double limit = kMaxCount;
    if (p->DES2FlagEncountered && !(tc >= 0 && c >= 0 && tc <= limit && c <= limit &&
                                    tc * std::max(c, 1.0) <= double(kMaxDES2Points))) {
        notice("Orvo_Test: DES2 needs row and column counts of 0 or more, at most %lld values\r",
               static_cast<long long>(kMaxDES2Points));
        return NUMBER_OUT_OF_RANGE;
    }
    const bool copy = p->SRCFlagEncountered && p->DES1FlagEncountered;
    if (copy) {
        if (!(std::fabs(a) <= limit && std::fabs(b) <= limit && std::fabs(sa) <= limit && std::fabs(tc) <= limit)) {
            notice("Orvo_Test: the block's sizes and strides must be finite numbers of at most %g\r", limit);
            return NUMBER_OUT_OF_RANGE;
        }
        // Runs that overlap (a stride of 0, say) fit any wave, so the block
        // itself is bounded too: never more values than DES1 holds.
        const double des1Points = double(kDES1Rows * kDES1Columns);
        if (a > 0 && b > 0 && a * b > des1Points) {
            notice("Orvo_Test: %g runs of %g values are more than the %g values of DES1\r", b, a, des1Points);
            return NUMBER_OUT_OF_RANGE;
        }
        const double srcPoints = double(src.points());
        if (!blockFits(a, b, sa, srcPoints))
            return refuseBlock(a, b, sa, "read", "the source", srcPoints);
        if (!blockFits(a, b, tc, des1Points))
            return refuseBlock(a, b, tc, "write", "DES1", des1Points);
    }

    // The runs are read before the destinations are made: either destination
    // may replace the source itself (same name), cutting it to its own size.
    std::vector<float> block;
    if (copy && a > 0 && b > 0) {
        const float* from = nullptr;
        if (int err = getWaveData(src.wave, &from)) return err;
        const double span = (b - 1) * sa + a;   // fits the source, checked above
        block.assign(from, from + static_cast<size_t>(span));
    }

    // The destinations, cleared. DES2 named like DES1 would cut DES1 to its
    // own size under the copy: refused before either is made.
    DestinationPlan plan("Orvo_Test");
    PlannedDest& des1 = plan.add(p->DES1FlagEncountered != 0, destFlag(1, p->destSpec1, p->DES1FlagParamsSet[0]), "DES1");
    des1.sized(kDES1Rows, kDES1Columns).filled(DestFill::Zero);
    PlannedDest& des2 = plan.add(p->DES2FlagEncountered != 0, destFlag(1, p->destSpec2, p->DES2FlagParamsSet[0]), "DES2");
    des2.sized(static_cast<CountInt>(tc), static_cast<CountInt>(c)).filled(DestFill::Zero);
    if (int err = plan.make()) return err;

    // The block copy, flat sample indices (rows fastest).
    if (!block.empty())
        mmov(block.data(), des1.data<float>(), static_cast<int64_t>(a), static_cast<int64_t>(b),
             static_cast<int64_t>(sa), static_cast<int64_t>(tc));
    return plan.finish();
}

int RegisterOrvo_Test() {
    static const char kTemplate[] =
    "Orvo_Test "
    "/N1[=number:N1] "
    "/N2[=number:N2] "
    "/SRC=wave:Source "
    "/SRC2=wave:Source2 "
    "/SRC3=wave:Source3 "
    "/DES1={DataFolderAndName:{destSpec1,real} [, number:destSpec1_N, number:destSpec1_N2]} "
    "/DES2={DataFolderAndName:{destSpec2,real} [, number:destSpec2_N, number:destSpec2_N2]}";
    return RegisterOperation(kTemplate, kOperationVars_Test.numVars, kOperationVars_Test.strVars,
                             static_cast<int>(sizeof(Orvo_TestParams)),
                             orvo::executeEntry<Orvo_TestParams, ExecuteOrvo_Test>(), 0);
}
