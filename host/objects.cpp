// Waves, data folders, variables, paths and handles of the stand-in host.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>

#include "host/host_state.h"

namespace orvo::host {

// Keeps the host's data in memory: folders own their waves, variables and subfolders, and one
// lower-case index per folder finds them by name. A wave's numbers sit in a separate block whose
// header points back at the wave, while text elements live in the wave itself. Resizing or
// retyping prepares new contents first and then swaps them into the existing object, so pointers
// to a wave stay good and a failed change leaves its old data. Large freed blocks can wait in a
// small cache guarded by a mutex. Path text is parsed into parts, which are then walked from the
// root or the current folder.
HostState* g_host = nullptr;

// ---- names -----------------------------------------------------------------

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool equalNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// The length is counted in bytes. Its limit, MAX_OBJ_NAME, is also the longest name findEntry will
// look up.
bool isValidName(std::string_view s) {
    if (s.empty() || s.size() > MAX_OBJ_NAME || !isNameStart(s[0])) return false;
    for (char c : s)
        if (!isNameChar(c)) return false;
    return true;
}

// ---- waves -----------------------------------------------------------------

bool isSupportedType(int type) {
    // A type added here also needs its case in elementSize, readAt and writeAt; their defaults
    // give size 0, value 0 and no write.
    switch (type) {
        case TEXT_WAVE_TYPE:
        case NT_FP32:
        case NT_FP32 | NT_CMPLX:
        case NT_FP64:
        case NT_I32:
        case NT_I16 | NT_UNSIGNED:
            return true;
        default:
            return false;
    }
}

int elementSize(int type) {
    switch (type) {
        case NT_FP32: return 4;
        case NT_FP32 | NT_CMPLX: return 8;
        case NT_FP64: return 8;
        case NT_I32: return 4;
        case NT_I16 | NT_UNSIGNED: return 2;
        // Text falls in here too: its elements take no room in the block, and checkedBytes sizes
        // them separately.
        default: return 0;
    }
}

CountInt pointCount(const Wave& w) {
    // The first dimension always counts, even when 0, while a 0 in a later one means unused. So
    // {3,4,0,0} has 12 points, {5,0,0,0} has 5 and {0,0,0,0} has none.
    CountInt n = w.dims[0];
    for (int d = 1; d < MAX_DIMENSIONS; ++d)
        if (w.dims[d] > 0) n *= w.dims[d];
    return n;
}

int dimensionCount(const Wave& w) {
    // Even an empty wave has one dimension; {3,4,0,0} has two.
    int n = 1;
    for (int d = 1; d < MAX_DIMENSIONS; ++d)
        if (w.dims[d] > 0) n = d + 1;
    return n;
}

namespace {

BCInt memoryLimit() {
    // Worked out once, on first use: the machine's physical memory in bytes, or 64 GB (2 to the
    // power 36) if the system does not tell.
    static const BCInt limit = [] {
        long pages = sysconf(_SC_PHYS_PAGES);
        long size = sysconf(_SC_PAGE_SIZE);
        if (pages <= 0 || size <= 0) return BCInt(1) << 36;
        return static_cast<BCInt>(pages) * size;
    }();
    return limit;
}

}  // namespace

namespace {

#if defined(__SANITIZE_ADDRESS__)
// Under the address sanitizer freed blocks must go straight back to the allocator to be watched,
// so this constant turns off both the cache and the reuse in place.
constexpr bool kCheckedMemory = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The feature test stands in an #if of its own because a compiler without __has_feature could not
// parse it on the #elif line.
constexpr bool kCheckedMemory = true;
#else
constexpr bool kCheckedMemory = false;
#endif
#else
constexpr bool kCheckedMemory = false;
#endif

// The whole pages inside a block's data, which a kept block makes
// inaccessible (the header stays readable for the size).
void dataPages(OrvoWaveRec* block, char** first, size_t* length) {
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    auto begin = reinterpret_cast<uintptr_t>(block) + static_cast<uintptr_t>(kWaveDataOffset);
    auto end = begin + static_cast<uintptr_t>(block->dataBytes);
    // The start is rounded up and the end down, so neither the header nor an allocation next to
    // the block shares a protected page. With 4096-byte pages, data from 0x10080 to 0x12790 give
    // 0x11000 to 0x12000, one page. Short data can put the end below the start, which counts as
    // length 0.
    begin = (begin + page - 1) & ~(page - 1);
    end &= ~(page - 1);
    *first = reinterpret_cast<char*>(begin);
    *length = end > begin ? size_t(end - begin) : 0;
}

// A null entry in blocks marks a free slot. Ages are stamps from clock, so the smallest belongs to
// the block kept longest. The mutex guards all the other fields.
struct KeptBlocks {
    std::mutex mutex;
    OrvoWaveRec* blocks[kKeptBlocks] = {};
    uint64_t age[kKeptBlocks] = {};
    uint64_t clock = 0;
};

KeptBlocks& kept() {
    static auto* k = new KeptBlocks;   // never destroyed: blocks may be released during exit
    return *k;
}

// True means the cache has taken the block over; on false it still belongs to the caller, who has
// to free it.
bool keepBlock(OrvoWaveRec* block) {
    if (kCheckedMemory || block->dataBytes < kKeptBlockBytes) return false;
    KeptBlocks& k = kept();
    std::lock_guard<std::mutex> lock(k.mutex);
    int slot = 0;
    // The first empty slot wins at once; otherwise the oldest block gives way. Three full slots
    // with ages 7, 3 and 9 yield the second.
    for (int i = 0; i < kKeptBlocks; ++i) {
        if (!k.blocks[i]) {
            slot = i;
            break;
        }
        if (k.age[i] < k.age[slot]) slot = i;
    }
    char* first = nullptr;
    size_t length = 0;
    dataPages(block, &first, &length);
    // Protecting comes before any change to the cache, so a failure here leaves the slots as they
    // were. Once it succeeds, a stale pointer into these pages faults instead of reading old data.
    if (length > 0 && mprotect(first, length, PROT_NONE) != 0) return false;
    if (OrvoWaveRec* old = k.blocks[slot]) {
        char* f = nullptr;
        size_t n = 0;
        dataPages(old, &f, &n);
        // The pages need their access back before the free, since the allocator may write to them
        // or hand them out again.
        if (n > 0) mprotect(f, n, PROT_READ | PROT_WRITE);
        std::free(old->allocation);
    }
    k.blocks[slot] = block;
    k.age[slot] = ++k.clock;
    return true;
}

// Only an exact match in size will do, so the allocation and dataBytes in the header remain right.
// The wave pointer there is left as it was, and allocBlock sets it.
OrvoWaveRec* takeKeptBlock(BCInt bytes) {
    if (kCheckedMemory || bytes < kKeptBlockBytes) return nullptr;
    KeptBlocks& k = kept();
    std::lock_guard<std::mutex> lock(k.mutex);
    for (int i = 0; i < kKeptBlocks; ++i) {
        OrvoWaveRec* b = k.blocks[i];
        if (!b || b->dataBytes != bytes) continue;
        char* first = nullptr;
        size_t length = 0;
        dataPages(b, &first, &length);
        // A block whose pages cannot be opened again stays in its slot and the search goes on; if
        // none is found, newBlock allocates.
        if (length > 0 && mprotect(first, length, PROT_READ | PROT_WRITE) != 0) continue;
        k.blocks[i] = nullptr;
        return b;
    }
    return nullptr;
}

}  // namespace

void freeBlock(OrvoWaveRec* block) {
    if (!block) return;
    // The fill has to come before keepBlock, which may make the data inaccessible. Bytes of 0xFF
    // read as NaN in float and double, -1 in int32 and 65535 in uint16, so leftovers do not pass
    // for plausible values. Larger data are not filled.
    if (block->dataBytes > 0 && block->dataBytes <= kPoisonBytesMax)
        std::memset(reinterpret_cast<char*>(block) + kWaveDataOffset, 0xFF, static_cast<size_t>(block->dataBytes));
    if (keepBlock(block)) return;
    std::free(block->allocation);
}

void releaseKeptBlocks() {
    // Each round takes one block out under the lock and frees it after the lock is gone, so other
    // threads are not held up by the system calls. The loop ends when a round finds every slot
    // empty.
    for (;;) {
        OrvoWaveRec* b = nullptr;
        {
            KeptBlocks& k = kept();
            std::lock_guard<std::mutex> lock(k.mutex);
            for (auto& slot : k.blocks)
                if (slot) {
                    b = slot;
                    slot = nullptr;
                    break;
                }
        }
        if (!b) return;
        char* first = nullptr;
        size_t length = 0;
        dataPages(b, &first, &length);
        if (length > 0) mprotect(first, length, PROT_READ | PROT_WRITE);
        std::free(b->allocation);
    }
}

OrvoWaveRec* newBlock(BCInt bytes, bool cleared) {
    // A block the caller writes whole may be one kept from an earlier wave of
    // the same size, already mapped.
    if (!cleared)
        if (OrvoWaveRec* b = takeKeptBlock(bytes)) return b;
    // calloc leaves large blocks to the kernel's zero pages; the block (and so
    // the data after its 64-byte header) starts on a 64-byte boundary.
    const size_t size = static_cast<size_t>(kWaveDataOffset + bytes + kWaveDataOffset);
    void* p = cleared ? std::calloc(1, size) : std::malloc(size);
    if (!p) {
        // Kept blocks still use up memory, so they are given back before a single second try. The
        // lock in takeKeptBlock has been released by now; the mutex is not recursive, so calling
        // this with it held would hang.
        releaseKeptBlocks();
        p = cleared ? std::calloc(1, size) : std::malloc(size);
    }
    if (!p) return nullptr;
    // Large blocks in 2 MB pages where the kernel offers them on request:
    // the first touch of a 230 MB wave then costs a hundred faults, not 56000.
    constexpr uintptr_t kHuge = uintptr_t(2) << 20;
    // From 4 MB on, at least one aligned 2 MB page lies wholly inside the allocation wherever it
    // starts. The range is rounded inwards, so the advice covers no neighbouring memory. It is
    // only a hint, and its result does not matter.
    if (size >= 2 * kHuge) {
        uintptr_t from = (reinterpret_cast<uintptr_t>(p) + kHuge - 1) & ~(kHuge - 1);
        uintptr_t to = (reinterpret_cast<uintptr_t>(p) + size) & ~(kHuge - 1);
        if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
    }
    // Rounds up to the next multiple of 64, for example from 0x1010 to 0x1040. That skips at most
    // 63 bytes, which the second kWaveDataOffset in the size makes up for.
    auto at = (reinterpret_cast<uintptr_t>(p) + kWaveDataOffset - 1) & ~uintptr_t(kWaveDataOffset - 1);
    auto* block = reinterpret_cast<OrvoWaveRec*>(at);
    block->wave = nullptr;
    // The aligned address may differ from what the allocator returned, so the original pointer is
    // kept here for std::free.
    block->allocation = p;
    block->dataBytes = bytes;
    return block;
}

int checkDimensionSizes(const CountInt dims[MAX_DIMENSIONS]) {
    for (int d = 0; d < MAX_DIMENSIONS; ++d) {
        if (dims[d] < 0) return HOST_BAD_DIMENSIONS;
        // Used dimensions must follow one another without a gap: {3,0,2,0} and {0,4,0,0} are
        // refused, {0,0,0,0} is a valid empty wave.
        if (d > 0 && dims[d] > 0 && dims[d - 1] == 0) return HOST_BAD_DIMENSIONS;
    }
    return 0;
}

// Writes *bytes only on success. For text the limits are tested with sizeof(std::string) per
// element, yet the result is 0, because the block itself then carries no data.
int checkedBytes(int type, const CountInt dims[MAX_DIMENSIONS], BCInt* bytes) {
    if (int rc = checkDimensionSizes(dims)) return rc;
    BCInt n = 1;
    for (int d = 0; d < MAX_DIMENSIONS; ++d) {
        CountInt k = (d == 0 || dims[d] > 0) ? dims[d] : 1;
        // Dividing the maximum by k tests the product before it is formed, since signed overflow
        // is undefined. The test for 0 keeps an empty first dimension from causing a division by
        // zero.
        if (k != 0 && n > std::numeric_limits<BCInt>::max() / k) return NOMEM;
        n *= k;
    }
    // Text elements live outside the block; count a pointer's worth each.
    BCInt es = type == TEXT_WAVE_TYPE ? BCInt(sizeof(std::string)) : elementSize(type);
    if (n > 0 && es > std::numeric_limits<BCInt>::max() / n) return NOMEM;
    BCInt b = n * es;
    if (b > memoryLimit()) return NOMEM;
    // This limit applies only once g_host is set, and a value of 0 or less means there is none.
    if (g_host && g_host->options.waveBytesLimit > 0 && b > g_host->options.waveBytesLimit) return NOMEM;
    *bytes = type == TEXT_WAVE_TYPE ? 0 : b;
    return 0;
}

namespace {

int allocBlock(Wave& w, BCInt bytes, bool cleared) {
    // The new block is obtained before the old one goes, so on NOMEM the wave still has its data.
    OrvoWaveRec* block = newBlock(bytes, cleared);
    if (!block) return NOMEM;
    freeBlock(w.block);
    w.block = block;
    w.block->wave = &w;
    return 0;
}

// Cuts off labels beyond the present size of each dimension and adds none: six labels on a
// dimension shrunk to 4 become four. It reads w.dims, so these must be up to date.
void trimLabels(Wave& w) {
    for (int d = 0; d < MAX_DIMENSIONS; ++d) {
        size_t n = static_cast<size_t>(std::max<CountInt>(w.dims[d], 0));
        if (w.labels[d].size() > n) w.labels[d].resize(n);
    }
}

template <class T>
T saturate(double v) {
    // Converting NaN, or a value outside the target's range, to an integer is undefined in C++, so
    // these cases are settled while the number is still a double. For uint16, 70000 becomes 65535,
    // -3 becomes 0 and 2.5 rounds away from zero to 3.
    if (std::isnan(v)) return 0;
    double r = std::round(v);
    if (r <= static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
    if (r >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    return static_cast<T>(r);
}

double readAt(int type, const char* data, CountInt i) {
    switch (type) {
        case NT_FP32: return reinterpret_cast<const float*>(data)[i];
        // The index counts elements, each a pair of floats with the real part first, so element 3
        // starts at float 6. The imaginary part is not returned.
        case NT_FP32 | NT_CMPLX: return reinterpret_cast<const float*>(data)[2 * i];
        case NT_FP64: return reinterpret_cast<const double*>(data)[i];
        case NT_I32: return reinterpret_cast<const int32_t*>(data)[i];
        case NT_I16 | NT_UNSIGNED: return reinterpret_cast<const uint16_t*>(data)[i];
        default: return 0;
    }
}

// The imaginary value im counts for the complex type alone. The integer types go through saturate,
// so a value too large is clamped and does not wrap round.
void writeAt(int type, char* data, CountInt i, double v, double im) {
    switch (type) {
        case NT_FP32: reinterpret_cast<float*>(data)[i] = static_cast<float>(v); break;
        case NT_FP32 | NT_CMPLX:
            reinterpret_cast<float*>(data)[2 * i] = static_cast<float>(v);
            reinterpret_cast<float*>(data)[2 * i + 1] = static_cast<float>(im);
            break;
        case NT_FP64: reinterpret_cast<double*>(data)[i] = v; break;
        case NT_I32: reinterpret_cast<int32_t*>(data)[i] = saturate<int32_t>(v); break;
        case NT_I16 | NT_UNSIGNED: reinterpret_cast<uint16_t*>(data)[i] = saturate<uint16_t>(v); break;
        default: break;
    }
}

std::string numberText(double v) {
    char buf[64];
    // %g keeps six significant digits, so 1234567 becomes "1.23457e+06".
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

}  // namespace

// Builds a wave that belongs to no folder yet; adoptWave puts it into one. The sizes are checked
// before anything is allocated, and out is assigned only on success, so a failed call leaves what
// it held.
int newWave(const std::string& name, int type, const CountInt dims[MAX_DIMENSIONS],
            std::unique_ptr<Wave>& out, bool cleared) {
    if (!isSupportedType(type)) return HOST_WRONG_WAVE_TYPE;
    BCInt bytes = 0;
    if (int rc = checkedBytes(type, dims, &bytes)) return rc;
    auto w = std::make_unique<Wave>();
    w->name = name;
    w->type = type;
    for (int d = 0; d < MAX_DIMENSIONS; ++d) w->dims[d] = dims[d];
    if (int rc = allocBlock(*w, bytes, cleared || type == TEXT_WAVE_TYPE)) return rc;
    if (type == TEXT_WAVE_TYPE) {
        // Host routines return codes: the plug-in never sees an exception.
        try {
            w->text.assign(static_cast<size_t>(pointCount(*w)), std::string());
        } catch (const std::bad_alloc&) {
            return NOMEM;
        }
    }
    out = std::move(w);
    return 0;
}

Wave* adoptWave(Folder* folder, std::unique_ptr<Wave> w) {
    Wave* raw = w.get();
    raw->folder = folder;
    raw->isFree = false;
    // This assignment replaces any entry of the same name without a check, so the caller has to
    // make sure the name is free.
    folder->index[lower(raw->name)] = {WAVE_OBJECT, raw};
    folder->waves.push_back(std::move(w));
    return raw;
}

// Name, folder and holds are not exchanged, so each object keeps its identity while data and
// settings change places. Only the first wave counts as modified.
void swapContents(Wave& a, Wave& b) {
    std::swap(a.block, b.block);
    if (a.block) a.block->wave = &a;
    // The second wave can end up without a block: reuseBlock passes a first wave whose block it
    // has already taken away.
    if (b.block) b.block->wave = &b;
    std::swap(a.type, b.type);
    for (int d = 0; d < MAX_DIMENSIONS; ++d) {
        std::swap(a.dims[d], b.dims[d]);
        std::swap(a.delta[d], b.delta[d]);
        std::swap(a.offset[d], b.offset[d]);
        std::swap(a.units[d], b.units[d]);
        std::swap(a.dimLabel[d], b.dimLabel[d]);
        std::swap(a.labels[d], b.labels[d]);
    }
    std::swap(a.dataUnits, b.dataUnits);
    std::swap(a.fullScale, b.fullScale);
    std::swap(a.text, b.text);
    ++a.modified;
}

namespace {


// From this size a block comes straight from the kernel, whose first-touch
// zeroing runs several times slower than clearing pages already mapped.
constexpr BCInt kReuseBytes = BCInt(16) << 20;

// The replaced wave's own block, cleared, when the new data needs exactly
// its bytes: a command re-run into the same destination then writes into
// mapped pages instead of paying for fresh ones and unmapping the old.
// Sanitized builds always take a fresh block, so reading a replaced wave's
// former data stays a detected use after free.
bool reuseBlock(Wave& w, int type, const CountInt dims[MAX_DIMENSIONS], bool cleared) {
    if (kCheckedMemory || !w.block || type == TEXT_WAVE_TYPE || w.type == TEXT_WAVE_TYPE) return false;
    if (!isSupportedType(type)) return false;
    BCInt bytes = 0, oldBytes = 0;
    if (checkedBytes(type, dims, &bytes) != 0 || checkedBytes(w.type, w.dims, &oldBytes) != 0) return false;
    // The byte count has to agree, not the type or shape: 4194304 points of FP32 and 2097152 of
    // FP64 both take 16 MB and can follow each other in one block.
    if (bytes != oldBytes || bytes < kReuseBytes) return false;
    auto fresh = std::make_unique<Wave>();
    fresh->name = w.name;
    fresh->type = type;
    for (int d = 0; d < MAX_DIMENSIONS; ++d) fresh->dims[d] = dims[d];
    // The block moves into the temporary first because dataOf works on the wave that holds it.
    // Until swapContents, w has no block; nothing in between can return early.
    std::swap(fresh->block, w.block);
    if (cleared) std::memset(dataOf(*fresh), 0, static_cast<size_t>(bytes));
    swapContents(w, *fresh);    // fresh takes the former settings and no block
    return true;
}

}  // namespace

// Gives the wave new data together with the settings of a new wave, so scaling, units and labels
// are lost, unlike in the changeWave functions. If it fails, the wave is as before.
int resetWave(Wave& w, int type, const CountInt dims[MAX_DIMENSIONS], bool cleared) {
    if (reuseBlock(w, type, dims, cleared)) return 0;
    std::unique_ptr<Wave> fresh;
    if (int rc = newWave(w.name, type, dims, fresh, cleared)) return rc;
    swapContents(w, *fresh);    // fresh frees the former block
    return 0;
}

namespace {

// Moves values from `from` into `to` (already sized and typed); `map` gives
// the source flat index of a destination flat index, or -1 for a new element.
template <class Map>
void copyConverted(const Wave& from, Wave& to, Map map) {
    CountInt n = pointCount(to);
    const char* src = dataOf(from);
    char* dst = dataOf(to);
    for (CountInt i = 0; i < n; ++i) {
        CountInt j = map(i);
        // Elements without a source stay as newWave made them.
        if (j < 0) continue;
        if (to.type == TEXT_WAVE_TYPE) {
            to.text[i] = from.text[j];
        } else if (to.type == (NT_FP32 | NT_CMPLX) && from.type == (NT_FP32 | NT_CMPLX)) {
            // Copying the pair whole keeps the imaginary part, which the route through readAt
            // below would drop.
            std::memcpy(dst + 8 * i, src + 8 * j, 8);
        } else {
            // Other conversions pass through double: 3.7 going to int32 is stored as 4, a complex
            // source loses its imaginary part, and a complex target gets 0 there.
            writeAt(to.type, dst, i, readAt(from.type, src, j), 0);
        }
    }
}

int changeWave(Wave& w, int type, const CountInt dims[MAX_DIMENSIONS], bool indexed) {
    // -1 asks for the wave's present type.
    if (type == -1) type = w.type;
    if (!isSupportedType(type)) return HOST_WRONG_WAVE_TYPE;
    // Numbers and text do not convert into each other here; a wave stays on its side.
    if ((type == TEXT_WAVE_TYPE) != (w.type == TEXT_WAVE_TYPE)) return HOST_WRONG_WAVE_TYPE;
    std::unique_ptr<Wave> fresh;
    if (int rc = newWave(w.name, type, dims, fresh)) return rc;
    CountInt oldN = pointCount(w);
    if (indexed) {
        CountInt od[4], nd[4];
        for (int d = 0; d < 4; ++d) {
            od[d] = (d == 0 || w.dims[d] > 0) ? w.dims[d] : 1;
            nd[d] = (d == 0 || dims[d] > 0) ? dims[d] : 1;
        }
        // Splits the flat index into one index per dimension by the new sizes and joins them again
        // by the old ones. Going from 3x2 to 4x2, i = 5 splits into (1,1) and comes from 1 + 3 * 1
        // = 4, while i = 3 is (3,0), a row the old wave lacks, and gives -1.
        copyConverted(w, *fresh, [&](CountInt i) -> CountInt {
            CountInt idx[4], rest = i;
            for (int d = 0; d < 4; ++d) {
                idx[d] = nd[d] ? rest % nd[d] : 0;
                rest = nd[d] ? rest / nd[d] : 0;
                if (idx[d] >= od[d]) return -1;
            }
            return idx[0] + od[0] * (idx[1] + od[1] * (idx[2] + od[2] * idx[3]));
        });
    } else if (type == w.type && type != TEXT_WAVE_TYPE) {
        // The same type in the same flat order: one block copy.
        const CountInt n = std::min(oldN, pointCount(*fresh));
        if (n > 0) std::memcpy(dataOf(*fresh), dataOf(w), static_cast<size_t>(n) * static_cast<size_t>(elementSize(type)));
    } else {
        copyConverted(w, *fresh, [&](CountInt i) -> CountInt { return i < oldN ? i : -1; });
    }
    // Keep scaling, units and labels; swap the data in.
    std::swap(w.block, fresh->block);   // fresh frees the former block
    w.block->wave = &w;
    w.type = type;
    for (int d = 0; d < MAX_DIMENSIONS; ++d) w.dims[d] = dims[d];
    std::swap(w.text, fresh->text);
    // Has to follow the new dims, against which the labels are measured.
    trimLabels(w);
    ++w.modified;
    return 0;
}

}  // namespace

// Keeps elements by their place in memory, so in a wave of several dimensions they can change row
// and column: going from 3x2 to 4x2, the element at (0,1) has flat index 3 and ends up at (3,0).
int changeWaveFlat(Wave& w, int type, const CountInt dims[MAX_DIMENSIONS]) {
    return changeWave(w, type, dims, false);
}

// Keeps each element at its row and column; those outside the new sizes are dropped.
int changeWaveIndexed(Wave& w, int type, const CountInt dims[MAX_DIMENSIONS]) {
    return changeWave(w, type, dims, true);
}

double readReal(const Wave& w, CountInt i) {
    // strtod reads the number at the start, so "12abc" gives 12 and text without one gives 0. The
    // index is not checked here or in the three functions beside it that take one; it must be from
    // 0 to below pointCount.
    if (w.type == TEXT_WAVE_TYPE) return std::strtod(w.text[i].c_str(), nullptr);
    return readAt(w.type, dataOf(w), i);
}

double readImag(const Wave& w, CountInt i) {
    if (w.type != (NT_FP32 | NT_CMPLX)) return 0;
    return reinterpret_cast<const float*>(dataOf(w))[2 * i + 1];
}

void writeReal(Wave& w, CountInt i, double v) {
    if (w.type == TEXT_WAVE_TYPE) {
        w.text[i] = numberText(v);
        return;
    }
    // On a complex wave this also sets the imaginary part to 0. The modified count is not raised.
    writeAt(w.type, dataOf(w), i, v, 0);
}

void disposeWave(HostState& hs, Wave* w) {
    if (!w) return;
    // The pointer is dropped from callDests first, as it would dangle there once the wave is
    // freed.
    hs.callDests.erase(std::remove(hs.callDests.begin(), hs.callDests.end(), w), hs.callDests.end());
    auto takeFrom = [&](std::vector<std::unique_ptr<Wave>>& list) -> std::unique_ptr<Wave> {
        for (auto it = list.begin(); it != list.end(); ++it) {
            if (it->get() == w) {
                std::unique_ptr<Wave> owned = std::move(*it);
                list.erase(it);
                return owned;
            }
        }
        return nullptr;
    };
    std::unique_ptr<Wave> owned;
    if (w->folder) {
        // The key comes from the wave's name, so this must happen while the wave still exists.
        w->folder->index.erase(lower(w->name));
        owned = takeFrom(w->folder->waves);
    } else {
        owned = takeFrom(hs.freeWaves);
        // A wave without a folder is in one of two lists: freeWaves, or heldFreeWaves if it was
        // held when its command ended.
        if (!owned) owned = takeFrom(hs.heldFreeWaves);
    }
    (void)owned;    // freed here, with its block
}

void endCommandFreeWaves(HostState& hs) {
    std::vector<std::unique_ptr<Wave>> ended;
    // Takes the whole list at once, so hs.freeWaves is empty from here on. Held waves move to the
    // other list below; the rest are freed with the local list on return.
    ended.swap(hs.freeWaves);
    for (auto& w : ended) {
        if (w->holds > 0) {
            w->commandEnded = true;
            hs.heldFreeWaves.push_back(std::move(w));
        }
    }
}

// ---- data folders and variables ----------------------------------------------

std::unique_ptr<Folder> newFolder(const std::string& name, Folder* parent) {
    auto f = std::make_unique<Folder>();
    f->self = f.get();
    f->name = name;
    f->parent = parent;
    return f;
}

Folder* addFolder(Folder* parent, const std::string& name) {
    auto f = newFolder(name, parent);
    Folder* raw = f.get();
    parent->index[lower(name)] = {DATAFOLDER_OBJECT, raw};
    parent->folders.push_back(std::move(f));
    return raw;
}

const Folder::Entry* findEntry(const Folder* f, std::string_view name) {
    // The length test also protects the fixed buffer below from overflowing. A null folder is
    // accepted and simply finds nothing.
    if (!f || name.empty() || name.size() > MAX_OBJ_NAME) return nullptr;
    // Lower-case into a local buffer: lookups run concurrently and allocate nothing shared.
    char buf[MAX_OBJ_NAME + 1];
    for (size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        buf[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    auto it = f->index.find(std::string(buf, name.size()));
    return it == f->index.end() ? nullptr : &it->second;
}

Wave* findWave(const Folder* f, std::string_view name) {
    const Folder::Entry* e = findEntry(f, name);
    // All kinds share one index, so a name that belongs to a variable or a folder gives null here.
    return e && e->kind == WAVE_OBJECT ? static_cast<Wave*>(e->object) : nullptr;
}

Folder* findFolder(const Folder* f, std::string_view name) {
    const Folder::Entry* e = findEntry(f, name);
    return e && e->kind == DATAFOLDER_OBJECT ? static_cast<Folder*>(e->object) : nullptr;
}

Variable* findVariable(const Folder* f, std::string_view name) {
    const Folder::Entry* e = findEntry(f, name);
    return e && (e->kind == VAR_OBJECT || e->kind == STR_OBJECT) ? static_cast<Variable*>(e->object)
                                                                  : nullptr;
}

// Climbs to the root, then joins the names in reverse, each with a colon after it: b inside a
// under a root named root gives "root:a:b:". A null folder gives an empty string.
std::string folderPath(const Folder* f) {
    std::vector<const Folder*> chain;
    for (const Folder* g = f; g; g = g->parent) chain.push_back(g);
    std::string s;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) s += (*it)->name + ":";
    return s;
}

// A folder contains itself, and a null inner folder lies in none, which lets killFolder pass the
// folder of a free wave.
bool folderContains(const Folder* outer, const Folder* inner) {
    for (const Folder* g = inner; g; g = g->parent)
        if (g == outer) return true;
    return false;
}

bool folderHasHeldWaves(const Folder* f) {
    for (auto& w : f->waves)
        if (w->holds > 0) return true;
    for (auto& sub : f->folders)
        if (folderHasHeldWaves(sub.get())) return true;
    return false;
}

void killFolder(HostState& hs, Folder* f) {
    Folder* parent = f->parent;
    // The root has no parent and cannot be killed; the call then does nothing.
    if (!parent) return;
    // The current folder may lie anywhere below the one that goes, so the whole chain is tested.
    // This and the clean-up of callDests follow parent links, so both must come before the folder
    // is destroyed.
    if (folderContains(f, hs.current)) hs.current = parent;
    hs.callDests.erase(std::remove_if(hs.callDests.begin(), hs.callDests.end(),
                                      [&](Wave* w) { return folderContains(f, w->folder); }),
                       hs.callDests.end());
    parent->index.erase(lower(f->name));
    for (auto it = parent->folders.begin(); it != parent->folders.end(); ++it) {
        if (it->get() == f) {
            // Erasing the owner destroys the folder with all its contents, so f must not be used
            // afterwards.
            parent->folders.erase(it);
            break;
        }
    }
}

// Keeps the Variable object if it is numeric already, but replaces a string of that name, which
// ends pointers to it. The name must not belong to a wave or a folder, as findVariable does not
// report those and their index entry would be overwritten.
Variable* setNumVariable(Folder* f, const std::string& name, double v) {
    Variable* var = findVariable(f, name);
    if (var && var->isString) {
        removeVariable(f, var);
        var = nullptr;
    }
    if (!var) {
        auto nv = std::make_unique<Variable>();
        nv->name = name;
        var = nv.get();
        f->index[lower(name)] = {VAR_OBJECT, var};
        f->numVars.push_back(std::move(nv));
    }
    var->num = v;
    return var;
}

Variable* setStrVariable(Folder* f, const std::string& name, const std::string& s, bool isNull) {
    Variable* var = findVariable(f, name);
    if (var && !var->isString) {
        removeVariable(f, var);
        var = nullptr;
    }
    if (!var) {
        auto nv = std::make_unique<Variable>();
        nv->name = name;
        nv->isString = true;
        var = nv.get();
        f->index[lower(name)] = {STR_OBJECT, var};
        f->strVars.push_back(std::move(nv));
    }
    // A null string is stored as empty text plus the flag, so str can be read without looking at
    // isNull, but only the flag tells null from empty.
    var->str = isNull ? std::string() : s;
    var->isNull = isNull;
    return var;
}

void removeVariable(Folder* f, Variable* v) {
    f->index.erase(lower(v->name));
    // The flag selects the owning list, so isString must not change after a variable has been
    // added. The variable is destroyed here.
    auto& list = v->isString ? f->strVars : f->numVars;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->get() == v) {
            list.erase(it);
            return;
        }
    }
}

// ---- paths -------------------------------------------------------------------

bool parsePath(std::string_view text, Path& out) {
    // Clears what a reused Path held before. When the result is false, some parts may already be
    // filled in.
    out = Path{};
    if (text.empty()) return false;
    size_t i = 0;
    // The fifth character has to be a colon or missing, so "rootwave" is an ordinary name. A bare
    // "root" stands for the folder.
    if (text.size() >= 4 && equalNoCase(text.substr(0, 4), "root") &&
        (text.size() == 4 || text[4] == ':')) {
        out.absolute = true;
        if (text.size() == 4) {
            out.folderOnly = true;
            return true;
        }
        i = 5;
    } else if (text[0] == ':') {
        i = 1;
    }
    // Each ':' directly after another (or after the leading one) goes up a level.
    while (i <= text.size()) {
        // For "root:a::b" the rounds add "a", an empty part and "b"; walk then goes into a, back
        // up to the root, and b is looked up there. The loop also runs with i at the very end, so
        // that a closing colon is seen as an empty last part and marks a folder.
        size_t j = i;
        while (j < text.size() && text[j] != ':') ++j;
        std::string_view part = text.substr(i, j - i);
        if (j == text.size()) {
            if (part.empty()) {
                out.folderOnly = true;
            } else {
                if (!isValidName(part)) return false;
                out.parts.emplace_back(part);
            }
            break;
        }
        if (part.empty()) {
            out.parts.emplace_back();
        } else {
            if (!isValidName(part)) return false;
            out.parts.emplace_back(part);
        }
        i = j + 1;
    }
    return true;
}

namespace {

Folder* walk(const HostState& hs, const Path& p, size_t count) {
    Folder* f = p.absolute ? hs.root.get() : hs.current;
    for (size_t k = 0; k < count && f; ++k) {
        // Going up from the root gives null, which ends the loop, as does a folder that is not
        // found.
        if (p.parts[k].empty()) f = f->parent;
        else f = findFolder(f, p.parts[k]);
    }
    return f;
}

}  // namespace

// For "a:b" this is folder a, with b left over as the object's name; for "a:b:" it is b itself. A
// path that ends by going up names no object and has no parent folder here.
Folder* resolveParentFolder(const HostState& hs, const Path& p) {
    if (p.folderOnly || p.parts.empty()) return walk(hs, p, p.parts.size());
    if (p.parts.back().empty()) return nullptr;
    return walk(hs, p, p.parts.size() - 1);
}

Folder* resolveFolderPath(const HostState& hs, const Path& p) {
    // Every part is taken as a folder, so "a:b" and "a:b:" lead to the same place.
    return walk(hs, p, p.parts.size());
}

Wave* resolveWavePath(const HostState& hs, std::string_view text) {
    Path p;
    // A path that names only a folder cannot be a wave. A plain name is looked up in the current
    // folder alone, not in those above it.
    if (!parsePath(text, p) || p.folderOnly || p.parts.empty()) return nullptr;
    Folder* f = resolveParentFolder(hs, p);
    return f ? findWave(f, p.parts.back()) : nullptr;
}

Variable* resolveVariablePath(const HostState& hs, std::string_view text) {
    Path p;
    if (!parsePath(text, p) || p.folderOnly || p.parts.empty()) return nullptr;
    Folder* f = resolveParentFolder(hs, p);
    return f ? findVariable(f, p.parts.back()) : nullptr;
}

// ---- handles and history ---------------------------------------------------

Handle newHandleFrom(std::string_view text) {
    Handle h = WMNewHandle(static_cast<BCInt>(text.size()));
    // Only the characters are copied, with no zero byte after them; the length is the handle's
    // size.
    if (h && !text.empty()) std::memcpy(*h, text.data(), text.size());
    return h;
}

std::string handleText(Handle h) {
    if (!h || !*h) return {};
    // Taking the length from the handle keeps zero bytes inside the text.
    return std::string(*h, static_cast<size_t>(WMGetHandleSize(h)));
}

void freeAllHandles(HostState& hs) {
    std::lock_guard<std::mutex> lock(hs.handleMutex);
    for (HandleRec* rec : hs.handles) {
        // The data and the record are separate allocations, and handles still held elsewhere are
        // invalid after this.
        std::free(rec->data);
        delete rec;
    }
    hs.handles.clear();
}

void appendHistory(HostState& hs, std::string_view text) {
    // The lock also covers the output, so texts from several threads appear on the screen in the
    // order the history has them.
    std::lock_guard<std::mutex> lock(hs.historyMutex);
    hs.history.append(text);
    if (hs.options.echoHistory) {
        std::string out(text);
        // Only the copy for stdout gets line feeds; the stored history keeps its carriage returns.
        std::replace(out.begin(), out.end(), '\r', '\n');
        std::fwrite(out.data(), 1, out.size(), stdout);
        std::fflush(stdout);
    }
}

std::string hostMessage(int code) {
    switch (code) {
        case NOMEM: return "out of memory";
        case NOWAV: return "expected the name of an existing wave";
        case UNITS_ERR: return "the units could not be read or set";
        case NUMBER_OUT_OF_RANGE: return "a number is not finite or out of its range";
        case WAVE_HAS_NO_POINTS: return "the wave has no points";
        case NAME_IN_USE: return "the name is already in use";
        case NULL_STRING_HANDLE: return "a string parameter is null";
        case NEED_BOTH_PARAMS: return "two parameters that go together were not both given";
        case MISSING_REQUIRED_KEYWORD: return "a required keyword parameter is missing";
        case NULL_DATAFOLDER_REF: return "the data folder reference names no data folder";
        case HOST_SYNTAX_ERROR: return "syntax error";
        case HOST_UNKNOWN_NAME: return "unknown name";
        case HOST_ABORTED: return "aborted by the user";
        case HOST_INDEX_OUT_OF_RANGE: return "index out of range";
        case HOST_TEMPLATE_ERROR: return "the operation template cannot be parsed";
        case HOST_RECORD_SIZE_MISMATCH: return "the parameter record size does not match the template";
        case HOST_UNKNOWN_FLAG: return "unknown flag or keyword";
        case HOST_WRONG_KIND: return "a value of the wrong kind";
        case HOST_NO_SUCH_FOLDER: return "no such data folder";
        case HOST_BAD_NAME: return "not a valid name";
        case HOST_WRONG_WAVE_TYPE: return "the wave type is not supported here";
        case HOST_NO_SUCH_OBJECT: return "no such object";
        case HOST_BAD_DIMENSIONS: return "invalid dimension sizes";
        case HOST_REGISTRATION_FAILED: return "the registration failed";
        case HOST_BAD_ARGUMENT: return "invalid argument";
        case HOST_DUPLICATE_OPERATION: return "an operation of that name is already registered";
        case HOST_NOT_IMPLEMENTED_FORMAT: return "the format is not implemented";
        case HOST_WAVE_IN_USE: return "the wave is in use (held)";
        case HOST_ALERT_RAISED: return "an alert was raised";
        case HOST_FILE_NOT_READABLE: return "the file cannot be read";
        case HOST_FILE_BAD_FORMAT: return "the file is not of a kind that can be read here";
        case HOST_FILE_NOT_WRITABLE: return "the file cannot be written";
        case HOST_FILE_EXISTS: return "the file exists already";
        // An empty text means the code is not one of the host's, so the caller can look for a
        // message elsewhere.
        default: return {};
    }
}

}  // namespace orvo::host
