/*
 * Turns a list of requested outputs into waves in stages: naming, checking, making and finishing.
 * The add functions append entries and resolve names through context_, which begin() sets up, so
 * begin() comes first. The first check() or make() runs checkAndSetAside() over the whole list,
 * and only after it succeeds does makeOne() create waves and fill in their values pointers. The
 * checked_, made and finished flags let these calls be repeated or split by output without doing a
 * step twice. Input pointers may end up in copies the plan owns, so they must not be used after
 * the plan is gone.
 */
#include "frame/destination_plan.h"

#include <algorithm>
#include <cstring>

#include "frame/wave_helpers.h"

namespace orvo {

PlannedDest& PlannedDest::sized(CountInt rows, CountInt columns, CountInt layers, CountInt chunks, int waveType) {
    sizes[0] = rows;
    sizes[1] = columns;
    sizes[2] = layers;
    sizes[3] = chunks;
    type = waveType;
    return *this;
}

// Rows count even when 0, so an output without rows has 0 points; {100, 3, 0, 0} gives 300.
CountInt PlannedDest::points() const {
    CountInt n = sizes[0];
    // Sizes after the first unused dimension do not count, as in makeDestWave.
    for (int d = 1; d < MAX_DIMENSIONS && sizes[d] > 0; ++d) n *= sizes[d];
    return n;
}

int DestinationPlan::begin(int dfEncountered, DataFolderHandle df) {
    return beginDestinations(context_, dfEncountered, df);
}

PlannedDest& DestinationPlan::add(bool wanted, DestFlag flag, const char* defaultBase, const char* defaultSuffix) {
    // Appending to a deque leaves references to earlier entries valid; a vector could move them
    // and break the PlannedDest& that callers hold.
    dests_.emplace_back();
    PlannedDest& d = dests_.back();
    d.wanted = wanted;
    // Returning before resolveDest keeps an unwanted output from touching context_, which the
    // outputs after it are resolved with.
    if (!wanted) return d;
    char name[MAX_OBJ_NAME + 1];
    joinName(name, defaultBase, defaultSuffix);
    static const DataFolderAndName kNoName = {};
    resolveDest(context_, flag.encountered, flag.spec ? *flag.spec : kNoName, flag.paramSet, name, d.dest);
    return d;
}

PlannedDest& DestinationPlan::addDefault(bool wanted, const char* defaultBase, const char* defaultSuffix) {
    return add(wanted, DestFlag{}, defaultBase, defaultSuffix);
}

PlannedDest& DestinationPlan::addFixed(bool wanted, const char* name) {
    dests_.emplace_back();
    PlannedDest& d = dests_.back();
    d.wanted = wanted;
    if (!wanted) return d;
    copyName(d.dest.name, name);
    // Without resolveDest, context_ is only read here, never changed. To the host a null folder
    // means the current data folder.
    d.dest.folder = context_.useDF ? context_.df : nullptr;
    return d;
}

// With no name to compare, a free output is passed over by the name, clash and replacement checks,
// but its size still counts toward the memory check.
PlannedDest& DestinationPlan::addFree(bool wanted) {
    dests_.emplace_back();
    PlannedDest& d = dests_.back();
    d.wanted = wanted;
    d.options = kDestFree;
    return d;
}

int DestinationPlan::addInput(waveHndl wave, const void** data, size_t elementSize) {
    if (!wave) return NOWAV;
    inputs_.emplace_back();
    PlannedInput& in = inputs_.back();
    // The wave is recorded even when data is null, so that an output with an inputRefusal can
    // still be tested against it.
    in.wave = wave;
    in.data = data;
    in.elementSize = elementSize;
    if (!data) return 0;
    void* values = nullptr;
    if (int err = getWaveData(wave, &values)) return err;
    *data = values;
    return 0;
}

bool DestinationPlan::replaces(waveHndl wave) const {
    for (const PlannedDest& d : dests_)
        if (d.wanted && d.options != kDestFree && destLandsOn(d.dest, wave)) return true;
    return false;
}

namespace {

// Bytes of one element of a numeric type.
size_t elementBytes(int type);

}  // namespace

// Once this has succeeded, later calls return 0 at once, so all outputs and inputs must be listed
// before the first check() or make(). The copies come last, so a call refused by one of the checks
// has moved no input pointer.
int DestinationPlan::checkAndSetAside() {
    if (checked_) return 0;
    auto named = [](const PlannedDest& d) { return d.wanted && d.options != kDestFree; };
    for (const PlannedDest& d : dests_)
        if (named(d))
            if (int err = checkDestName(name_, d.dest)) return err;
    // Sizes the host would refuse, or more than the machine holds (a count
    // of 1e12 from a flag), refused before the first output replaces a wave.
    double bytes = 0;
    for (const PlannedDest& d : dests_) {
        if (!d.wanted) continue;
        // Kept in double because a product of large counts could overflow CountInt before it is
        // compared with the memory.
        double points = 1;
        for (int dim = 0; dim < MAX_DIMENSIONS; ++dim) {
            // A gap in the dimensions is refused: {100, 0, 3, 0} fails at dim 2. With 0 rows,
            // later sizes that are not negative pass and the output counts 0 bytes.
            const bool afterZero = dim > 0 && d.sizes[dim - 1] == 0 && d.sizes[0] != 0;
            if (d.sizes[dim] < 0 || (afterZero && d.sizes[dim] > 0)) {
                notice("%s: %s cannot have the sizes asked for\r", name_, d.dest.name);
                return HOST_BAD_DIMENSIONS;
            }
            if (dim == 0 || d.sizes[dim] > 0) points *= double(d.sizes[dim]);
        }
        bytes += points * double(elementBytes(d.type));
    }
    // The sum covers all wanted outputs, so several that would fit one by one can be refused
    // together.
    if (bytes > physicalMemoryBytes()) {
        notice("%s: the outputs asked for need %.3g bytes, more than the memory\r", name_, bytes);
        return NOMEM;
    }
    for (auto a = dests_.begin(); a != dests_.end(); ++a) {
        if (!named(*a)) continue;
        // Starting at a + 1 tests each pair once and never compares an output with itself.
        for (auto b = a + 1; b != dests_.end(); ++b) {
            if (!named(*b) || !sameDestination(a->dest, b->dest)) continue;
            notice("%s: two destinations name one wave, %s\r", name_, a->dest.name);
            return ORVO_EXCLUSIVE_FLAGS;
        }
    }
    for (const PlannedDest& d : dests_) {
        if (!named(d) || !d.inputRefusal) continue;
        for (const PlannedInput& in : inputs_) {
            if (!destLandsOn(d.dest, in.wave)) continue;
            char inputName[MAX_OBJ_NAME + 1] = {};
            WaveName(in.wave, inputName);
            notice("%s: %s, %s\r", name_, d.inputRefusal, inputName);
            return ORVO_EXCLUSIVE_FLAGS;
        }
    }
    for (PlannedInput& in : inputs_) {
        // An input that no output lands on keeps pointing into the wave itself, which saves the
        // copy.
        if (!in.data || !replaces(in.wave)) continue;
        // One copy per wave, however many times it was given.
        const PlannedInput* earlier = nullptr;
        for (const PlannedInput& other : inputs_) {
            if (&other == &in) break;
            // A non-empty copy marks the entry that owns the data; later entries for the same wave
            // borrow it and leave their own copy empty.
            if (other.wave == in.wave && other.data && !other.copy.empty()) earlier = &other;
        }
        if (earlier) {
            *in.data = earlier->copy.data();
            continue;
        }
        void* values = nullptr;
        if (int err = getWaveData(in.wave, &values)) return err;
        const size_t bytes = static_cast<size_t>(WavePoints(in.wave)) * in.elementSize;
        // Rounded up to whole doubles, plus one: 10 floats are 40 bytes, which gives 5 + 1 = 6.
        // The extra element keeps the copy of a wave without points non-empty, as the search for
        // an earlier copy needs.
        in.copy.assign((bytes + sizeof(double) - 1) / sizeof(double) + 1, 0.0);
        std::memcpy(in.copy.data(), values, bytes);
        *in.data = in.copy.data();
    }
    checked_ = true;
    return 0;
}

namespace {

// The flag bits are stripped before the switch, and complex doubles the result: NT_FP32 | NT_CMPLX
// gives 4, then 8, and NT_I16 | NT_UNSIGNED gives 2. Codes not listed count as 1 byte.
size_t elementBytes(int type) {
    size_t bytes = 1;
    switch (type & ~(NT_CMPLX | NT_UNSIGNED)) {
        case NT_FP64: bytes = 8; break;
        case NT_FP32: case NT_I32: bytes = 4; break;
        case NT_I16: bytes = 2; break;
        default: break;
    }
    return type & NT_CMPLX ? 2 * bytes : bytes;
}

// True when `wave` has the type and (counting unused dimensions as 1) the
// sizes asked.
bool hasShape(waveHndl wave, int type, const CountInt sizes[MAX_DIMENSIONS]) {
    InputWave have;
    // The null test must come first, since the folder lookup gives null when no such wave exists.
    // The type has to match exactly, complex and unsigned bits included.
    if (!wave || WaveType(wave) != type || getInputWave(wave, kAnyWaveType, have) != 0) return false;
    for (int dim = 0; dim < MAX_DIMENSIONS; ++dim)
        if (loopCount(have.dims[dim]) != loopCount(sizes[dim])) return false;
    return true;
}

}  // namespace

int DestinationPlan::makeOne(PlannedDest& d) {
    if (!d.wanted || d.made) return 0;
    // Local copies, so the choice made for keepState does not alter the entry. When a matching
    // wave is found, fill stays as asked, so Zero still clears it below.
    int options = d.options;
    DestFill fill = d.fill;
    if (d.keepState) {
        // Overwrite-OK alone changes an existing wave without clearing it.
        if (hasShape(FetchWaveFromDataFolder(d.dest.folder, d.dest.name), d.type, d.sizes))
            options = kOpDestWaveOverwriteOK;
        else
            fill = DestFill::Zero;
    }
    if (fill == DestFill::WrittenWhole) options |= kOpDestWaveContentsUndefined;
    if (int err = makeDestWave(d.dest, options, d.sizes[0], d.sizes[1], d.sizes[2], d.sizes[3], d.type))
        return err;
    d.made = true;
    if (hold_)
        if (int err = held_.hold(d.dest.wave)) return err;
    if (int err = getWaveData(d.dest.wave, &d.values)) return err;
    const CountInt n = WavePoints(d.dest.wave);
    // Only the two real float types are filled; with another type the values stay as makeDestWave
    // left them.
    if (fill == DestFill::NaN) {
        if (d.type == NT_FP32) fillNaN(static_cast<float*>(d.values), n);
        if (d.type == NT_FP64) fillNaN(static_cast<double*>(d.values), n);
    } else if (fill == DestFill::Zero) {
        std::memset(d.values, 0, static_cast<size_t>(n) * elementBytes(d.type));
    }
    return 0;
}

// Stops at the first error and leaves the outputs before it made; a further call skips those by
// their made flag.
int DestinationPlan::make() {
    if (int err = checkAndSetAside()) return err;
    for (PlannedDest& d : dests_)
        if (int err = makeOne(d)) return err;
    return 0;
}

int DestinationPlan::make(PlannedDest& dest) {
    if (int err = checkAndSetAside()) return err;
    return makeOne(dest);
}

int DestinationPlan::finish(PlannedDest& d) {
    if (!d.made || d.finished) return 0;
    // Set before the call, so a later finish() does not try a failed finishDest again.
    d.finished = true;
    return finishDest(d.dest);
}

int DestinationPlan::finish() {
    for (PlannedDest& d : dests_)
        if (int err = finish(d)) return err;
    return 0;
}

}  // namespace orvo
