// A call's destinations as one list: an operation states every output it
// may make, and the plan names them all, refuses two of one wave, sets aside
// the inputs an output will replace, and only then makes the waves.
//
//     DestinationPlan plan("Orvo_Thing");
//     if (int err = plan.begin(p->DFFlagEncountered, p->DFFolder)) return err;
//     const float* x = nullptr;
//     if (int err = plan.input(in.wave, &x)) return err;       // read through x from here on
//     // Add in the order the outputs are made: a default-named output
//     // follows the folder of a caller-named one before it.
//     PlannedDest& env = plan.add(wantEnv, destFlag(p->EFlagEncountered, p->Env, p->EFlagParamsSet[0]),
//                                 base, "_env");
//     env.sized(in.rows(), in.columns()).filled(DestFill::NaN);
//     PlannedDest& itd = plan.add(wantITD, destFlag(...), base, "_ITD");
//     itd.sized(cues, channels);
//     if (int err = plan.make()) return err;                   // 10008, or the host's code
//     ... kernels read x and write env.data<float>(), itd.data<float>() ...
//     return plan.finish();                                    // marked modified, references bound
//
// Everything else an output takes from an input that it may replace (its
// scaling, units, labels) is read before make(). Outputs not wanted stay in
// the list, unmade, so that the code reads the same whether or not they are.
#pragma once

#include <deque>
#include <vector>

#include "frame/operation_frame.h"

namespace orvo {

// How a made destination's values start.
enum class DestFill {
    Undefined,   // as the host makes it (cleared)
    Zero,        // all 0
    NaN,         // all NaN (float or double outputs)
    WrittenWhole,   // not cleared at all: the operation writes every value
                    // (a large output then lands on memory already mapped)
};

// A destination flag as the record holds it: `/X=DataFolderAndName:name`.
struct DestFlag {
    int encountered = 0;
    const DataFolderAndName* spec = nullptr;
    int paramSet = 0;   // the wave-reference identifier: 0 when not named
};
inline DestFlag destFlag(int encountered, const DataFolderAndName& spec, int paramSet) {
    return DestFlag{encountered, &spec, paramSet};
}

struct PlannedDest {
    bool wanted = false;
    DestWave dest;                  // name, folder; wave once made
    int options = kDestReplace;     // kDestReplace, kDestMakeNew or kDestFree
    int type = NT_FP32;
    CountInt sizes[MAX_DIMENSIONS] = {};   // unused dimensions 0
    DestFill fill = DestFill::Undefined;
    bool keepState = false;         // see keepingState()
    const char* inputRefusal = nullptr;   // set: landing on an input of the plan is refused (10008)
    bool made = false;
    bool finished = false;
    void* values = nullptr;         // the wave's data once made

    // Sizes (unused 0) and type; may be set any time before the wave is made.
    PlannedDest& sized(CountInt rows, CountInt columns = 0, CountInt layers = 0, CountInt chunks = 0,
                       int waveType = NT_FP32);
    PlannedDest& filled(DestFill how) {
        fill = how;
        return *this;
    }
    PlannedDest& withOptions(int destOptions) {
        options = destOptions;
        return *this;
    }
    // The carried state of a filter: an existing wave of this name, type
    // and sizes keeps its values (unless filled with Zero); any other is
    // replaced by a zeroed one.
    PlannedDest& keepingState() {
        keepState = true;
        return *this;
    }
    // Refuses, with the notice "<operation>: <refusal>, <input name>" and
    // ORVO_EXCLUSIVE_FLAGS, to land on any input of the plan ("the delays
    // may not replace the input").
    PlannedDest& keepingInputs(const char* refusal) {
        inputRefusal = refusal;
        return *this;
    }
    waveHndl wave() const { return dest.wave; }
    template <class T>
    T* data() const {
        return static_cast<T*>(values);
    }
    CountInt points() const;
};

class DestinationPlan {
public:
    explicit DestinationPlan(const char* operationName) : name_(operationName) {}
    DestinationPlan(const DestinationPlan&) = delete;
    DestinationPlan& operator=(const DestinationPlan&) = delete;

    // The /DF flag: NULL_DATAFOLDER_REF for a reference to no folder.
    int begin(int dfEncountered, DataFolderHandle df);

    // An output named by its flag when the caller gave a name, else
    // defaultBase followed by defaultSuffix (either may be null). Resolved
    // now, in call order. The reference stays valid for the plan's life.
    PlannedDest& add(bool wanted, DestFlag flag, const char* defaultBase, const char* defaultSuffix = nullptr);
    // An output that is always default-named.
    PlannedDest& addDefault(bool wanted, const char* defaultBase, const char* defaultSuffix = nullptr);
    // An output of a fixed name in the /DF folder, else the current data
    // folder (not following a caller-named output before it): the
    // operations that replace their input by default.
    PlannedDest& addFixed(bool wanted, const char* name);
    // A free wave: no name, never shares a wave with another output.
    PlannedDest& addFree(bool wanted);

    // An input the outputs may replace. *data points at the wave's values
    // now; make() moves it to a copy when an output lands on the wave. T
    // must be the wave's element type (the caller has checked it).
    template <class T>
    int input(waveHndl wave, const T** data) {
        return addInput(wave, reinterpret_cast<const void**>(data), sizeof(T));
    }
    // An input read only through the host (e.g. its name) or before
    // make(): checked for outputs that may not replace it, not copied.
    int input(waveHndl wave) { return addInput(wave, nullptr, 0); }

    // The checks of make() (two outputs of one wave, outputs that may not
    // replace an input) and the copies, without making anything: for an
    // operation with checks of its own between naming and making, so that
    // a refused name is reported first.
    int check() { return checkAndSetAside(); }

    // Makes every wanted output not made yet, in list order. On the first
    // call: two wanted outputs naming one wave give a notice and
    // ORVO_EXCLUSIVE_FLAGS, as does an output that may not replace an input
    // landing on one; then the inputs an output replaces are copied aside.
    // Nothing is made when a check fails.
    int make();
    // Only `dest` (the checks and copies of the first make still cover the
    // whole list): for an operation whose outputs are made in stages.
    int make(PlannedDest& dest);

    // Every output made from here on is held (HoldWave) until the plan
    // goes out of scope.
    void holdOutputs() { hold_ = true; }

    // Every made output not finished yet marked modified and bound to its
    // wave reference.
    int finish();
    // Only `dest`, when made: for an output complete before the others.
    int finish(PlannedDest& dest);

    // True when a wanted output lands on `wave` (resolved names only).
    bool replaces(waveHndl wave) const;

private:
    struct PlannedInput {
        waveHndl wave = nullptr;
        const void** data = nullptr;
        size_t elementSize = 0;
        std::vector<double> copy;   // double for alignment of any element type
    };

    int addInput(waveHndl wave, const void** data, size_t elementSize);
    int checkAndSetAside();
    int makeOne(PlannedDest& d);

    const char* name_;
    DestContext context_;
    std::deque<PlannedDest> dests_;
    std::deque<PlannedInput> inputs_;
    bool checked_ = false;
    bool hold_ = false;
    HeldWaves held_;
};

}  // namespace orvo
