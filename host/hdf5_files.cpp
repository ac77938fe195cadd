// SaveHDF5 and LoadHDF5: waves, data folders and the whole tree in HDF5 files.
//
//   SaveHDF5 [/O] waveOrFolder, fileStr
//   LoadHDF5 [/O] fileStr [, folder]
//
// Layout. The file's root group stands for the saved folder (a saved wave:
// a root group holding that one wave). Folders are groups, waves datasets of
// their own type: 32-bit and 64-bit float, 32-bit signed and 16-bit unsigned
// integers, complex 32-bit float as the compound {r, i} of two floats (what
// h5py reads as complex64), text as variable-length UTF-8 strings. A wave of
// n dimensions is a dataset of rank n whose dimensions are in the wave's
// order, rows first: h5py and numpy see shape (rows, columns, layers,
// chunks) and d[i, j] is w[i][j]; MATLAB's h5read, which reverses HDF5's
// dimensions, sees the transpose. The file stores the elements in HDF5's
// order (the last dimension fastest), so the save transposes waves of two
// dimensions and more; 1-D waves are written as they are.
//
// Each dataset carries its wave's scaling as attributes listing all four
// dimensions, rows first: "offset", "delta" (float64[4]), "units",
// "dimLabels" (string[4], the dimensions' own labels), "dataUnits" (string),
// "fullScale" (float64[2]) and, where a dimension has element labels,
// "labels0" .. "labels3" (string[n]). A folder's numeric variables are
// float64 attributes of its group, its string variables string attributes
// (a null string: a string attribute with no value, a null dataspace). The
// root group carries "orvo:format" = "Orvo HDF5 1" (a name no variable can
// have); a file without it is not loaded. Groups track the order in which
// objects are made, so a load makes them in the order they were saved.
//
// LoadHDF5 puts what the file's root group holds into the folder (the
// current one unless given): waves, variables and sub-folders (merged into
// existing folders of the same name). Without /O an existing object of a
// name the file holds is an error; with /O waves and variables are replaced.
// The whole file is read and checked before anything is made or replaced.
#include <hdf5.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "host/file_args.h"
#include "host/file_commands.h"

namespace orvo::host {

namespace {

constexpr const char* kFormatAttr = "orvo:format";
constexpr const char* kFormat = "Orvo HDF5 1";
// Bounds the transposition buffer at 8 MiB for waves of two or more dimensions, unless a single
// row is larger: a block is then that one row.
constexpr size_t kBlockBytes = 8u << 20;    // rows transposed per write or read
constexpr CountInt kTileRows = 64;

// An HDF5 identifier closed with the right routine.
class Hid {
public:
    Hid() = default;
    explicit Hid(hid_t id, herr_t (*close)(hid_t)) : id_(id), close_(close) {}
    Hid(const Hid&) = delete;
    Hid& operator=(const Hid&) = delete;
    // A move leaves -1 behind, so an identifier passed out of a helper such as stringType() is
    // closed by its last holder and not twice.
    Hid(Hid&& o) noexcept : id_(o.id_), close_(o.close_) { o.id_ = -1; }
    Hid& operator=(Hid&& o) noexcept {
        reset();
        id_ = o.id_;
        close_ = o.close_;
        o.id_ = -1;
        return *this;
    }
    ~Hid() { reset(); }
    void reset() {
        if (id_ >= 0 && close_) close_(id_);
        id_ = -1;
    }
    // Closes now and reports whether closing succeeded.
    bool close() {
        // An empty holder counts as success, and the id is cleared even when closing fails, so the
        // destructor does not try again. The savers call this where the result matters: HDF5 may
        // write buffered data only on closing, and the destructor drops the result.
        bool ok = id_ < 0 || !close_ || close_(id_) >= 0;
        id_ = -1;
        return ok;
    }
    hid_t get() const { return id_; }
    bool ok() const { return id_ >= 0; }

private:
    hid_t id_ = -1;
    herr_t (*close_)(hid_t) = nullptr;
};

Hid space(hid_t id) { return Hid(id, H5Sclose); }
Hid type(hid_t id) { return Hid(id, H5Tclose); }
Hid plist(hid_t id) { return Hid(id, H5Pclose); }
Hid attr(hid_t id) { return Hid(id, H5Aclose); }
Hid group(hid_t id) { return Hid(id, H5Gclose); }
Hid dataset(hid_t id) { return Hid(id, H5Dclose); }

// Turns off HDF5's own printing of its error stack, once per run through the static initialiser.
// Failures are reported through return codes here, and some are expected, such as iterating by
// creation order in a group that does not track it.
void quietErrors() {
    static bool done = [] {
        H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
        return true;
    }();
    (void)done;
}

// Serves in memory as well as in the file. In memory an element of this type is a char pointer, so
// the writers pass arrays of pointers and the readers get pointers to strings that HDF5 allocated.
Hid stringType() {
    Hid t = type(H5Tcopy(H5T_C_S1));
    H5Tset_size(t.get(), H5T_VARIABLE);
    H5Tset_cset(t.get(), H5T_CSET_UTF8);
    return t;
}

// The parts lie at bytes 0 and 4 of an 8-byte element without padding, so complex wave data passes
// to and from HDF5 as it stands. waveTypeOf looks for the same names, order and part sizes.
Hid complexType() {
    Hid t = type(H5Tcreate(H5T_COMPOUND, 8));
    H5Tinsert(t.get(), "r", 0, H5T_NATIVE_FLOAT);
    H5Tinsert(t.get(), "i", 4, H5T_NATIVE_FLOAT);
    return t;
}

// The HDF5 memory type of a wave type (text: variable-length strings).
Hid memoryType(int waveType) {
    switch (waveType) {
        case NT_FP32: return type(H5Tcopy(H5T_NATIVE_FLOAT));
        case NT_FP64: return type(H5Tcopy(H5T_NATIVE_DOUBLE));
        case NT_I32: return type(H5Tcopy(H5T_NATIVE_INT32));
        case NT_I16 | NT_UNSIGNED: return type(H5Tcopy(H5T_NATIVE_UINT16));
        case NT_FP32 | NT_CMPLX: return complexType();
        default: return stringType();
    }
}

// The wave type an HDF5 datatype stores, or -1.
int waveTypeOf(hid_t t) {
    // Class, size and sign decide, not byte order, since HDF5 converts to the memory type on
    // reading. A big-endian 32-bit float thus loads as NT_FP32, while a signed 16-bit or a 64-bit
    // integer gives -1.
    H5T_class_t cls = H5Tget_class(t);
    size_t size = H5Tget_size(t);
    if (cls == H5T_FLOAT) return size == 4 ? NT_FP32 : size == 8 ? NT_FP64 : -1;
    if (cls == H5T_INTEGER) {
        H5T_sign_t sign = H5Tget_sign(t);
        if (size == 4 && sign == H5T_SGN_2) return NT_I32;
        if (size == 2 && sign == H5T_SGN_NONE) return NT_I16 | NT_UNSIGNED;
        return -1;
    }
    if (cls == H5T_STRING) return H5Tis_variable_str(t) > 0 ? TEXT_WAVE_TYPE : -1;
    if (cls == H5T_COMPOUND && H5Tget_nmembers(t) == 2) {
        // Member 0 must be r and member 1 must be i, both 4-byte floats; a compound with i first
        // or with doubles is refused. The name is HDF5's memory, so it is freed before the return
        // inside the loop can be taken.
        for (unsigned m = 0; m < 2; ++m) {
            char* n = H5Tget_member_name(t, m);
            bool named = n && std::strcmp(n, m ? "i" : "r") == 0;
            H5free_memory(n);
            Hid mt = type(H5Tget_member_type(t, m));
            if (!named || H5Tget_class(mt.get()) != H5T_FLOAT || H5Tget_size(mt.get()) != 4) return -1;
        }
        return NT_FP32 | NT_CMPLX;
    }
    return -1;
}

// ---- attributes ---------------------------------------------------------------

bool writeAttr(hid_t loc, const char* name, hid_t t, hid_t sp, const void* data) {
    // Null data means there is nothing to write, as for an attribute with a null dataspace.
    // Closing is part of the result, so a failure there is reported too.
    Hid a = attr(H5Acreate2(loc, name, t, sp, H5P_DEFAULT, H5P_DEFAULT));
    return a.ok() && (!data || H5Awrite(a.get(), t, data) >= 0) && a.close();
}

bool writeDoubles(hid_t loc, const char* name, const double* v, hsize_t n) {
    Hid sp = space(H5Screate_simple(1, &n, nullptr));
    return writeAttr(loc, name, H5T_NATIVE_DOUBLE, sp.get(), v);
}

bool writeDouble(hid_t loc, const char* name, double v) {
    Hid sp = space(H5Screate(H5S_SCALAR));
    return writeAttr(loc, name, H5T_NATIVE_DOUBLE, sp.get(), &v);
}

bool writeString(hid_t loc, const char* name, const std::string& s) {
    Hid t = stringType();
    Hid sp = space(H5Screate(H5S_SCALAR));
    const char* p = s.c_str();
    return writeAttr(loc, name, t.get(), sp.get(), &p);
}

// Keeps a null string apart from an empty one: on loading, readStrings sees the null dataspace and
// sets isNull, whereas an empty string comes back as one value of length zero.
bool writeNullString(hid_t loc, const char* name) {
    Hid t = stringType();
    Hid sp = space(H5Screate(H5S_NULL));
    return writeAttr(loc, name, t.get(), sp.get(), nullptr);
}

bool writeStrings(hid_t loc, const char* name, const std::string* s, size_t count) {
    Hid t = stringType();
    hsize_t n = count;
    Hid sp = space(H5Screate_simple(1, &n, nullptr));
    std::vector<const char*> p(count);
    for (size_t i = 0; i < count; ++i) p[i] = s[i].c_str();
    return writeAttr(loc, name, t.get(), sp.get(), p.data());
}

// Reads a whole attribute of strings (scalar or 1-D). false when absent or not strings.
bool readStrings(hid_t loc, const char* name, std::vector<std::string>& out, bool* isNull = nullptr) {
    out.clear();
    if (H5Aexists(loc, name) <= 0) return false;
    Hid a = attr(H5Aopen(loc, name, H5P_DEFAULT));
    Hid ft = type(H5Aget_type(a.get()));
    if (H5Tget_class(ft.get()) != H5T_STRING) return false;
    Hid sp = space(H5Aget_space(a.get()));
    // A null dataspace has no elements, so the result is true with an empty list. A caller that
    // passes isNull can tell this from an attribute of zero strings; the others see only the
    // count.
    if (H5Sget_simple_extent_type(sp.get()) == H5S_NULL) {
        if (isNull) *isNull = true;
        return true;
    }
    if (isNull) *isNull = false;
    hssize_t n = H5Sget_simple_extent_npoints(sp.get());
    if (n < 0) return false;
    Hid t = stringType();
    if (H5Tis_variable_str(ft.get()) > 0) {
        std::vector<char*> p(static_cast<size_t>(n), nullptr);
        if (n && H5Aread(a.get(), t.get(), p.data()) < 0) return false;
        for (char* s : p) {
            out.emplace_back(s ? s : "");
            H5free_memory(s);
        }
        return true;
    }
    size_t len = H5Tget_size(ft.get());
    // Fixed-length strings fill len bytes each and need not end in a zero byte, hence the bounded
    // strnlen: with len 8, ms followed by six zero bytes gives ms, and eight letters give all
    // eight. The extra byte keeps the buffer non-empty when there are no elements.
    std::vector<char> buf(static_cast<size_t>(n) * len + 1, '\0');
    if (n && H5Aread(a.get(), ft.get(), buf.data()) < 0) return false;
    for (hssize_t i = 0; i < n; ++i) out.emplace_back(buf.data() + i * len, strnlen(buf.data() + i * len, len));
    return true;
}

bool readDoubles(hid_t loc, const char* name, std::vector<double>& out) {
    out.clear();
    if (H5Aexists(loc, name) <= 0) return false;
    Hid a = attr(H5Aopen(loc, name, H5P_DEFAULT));
    Hid ft = type(H5Aget_type(a.get()));
    H5T_class_t cls = H5Tget_class(ft.get());
    if (cls != H5T_FLOAT && cls != H5T_INTEGER) return false;
    Hid sp = space(H5Aget_space(a.get()));
    hssize_t n = H5Sget_simple_extent_npoints(sp.get());
    if (n < 0) return false;
    out.resize(static_cast<size_t>(n));
    return n == 0 || H5Aread(a.get(), H5T_NATIVE_DOUBLE, out.data()) >= 0;
}

// ---- element order ---------------------------------------------------------------
//
// A wave's element (i, t), t the index over the other dimensions with the
// columns fastest, is at i + rows * t in the wave; in the file, where the
// last dimension varies fastest, at i * tail + u(t). tailMap gives u(t).

std::vector<CountInt> tailMap(const CountInt* dims, int rank) {
    CountInt tail = 1;
    for (int d = 1; d < rank; ++d) tail *= dims[d];
    std::vector<CountInt> map(static_cast<size_t>(tail));
    for (CountInt t = 0; t < tail; ++t) {
        CountInt rest = t, idx[MAX_DIMENSIONS] = {0, 0, 0, 0};
        for (int d = 1; d < rank; ++d) {
            idx[d] = rest % dims[d];
            rest /= dims[d];
        }
        CountInt u = 0;
        for (int d = 1; d < rank; ++d) u = u * dims[d] + idx[d];
        map[static_cast<size_t>(t)] = u;
    }
    return map;
}

// Rows [r0, r0 + n) of the wave into file order (toFile) or back.
template <typename T>
void reorder(T* wave, T* block, CountInt rows, CountInt r0, CountInt n, const std::vector<CountInt>& map, bool toFile) {
    // The block is addressed from its own start, while wave points to the start of the whole wave,
    // which is why r0 is added on that side only. With 2 rows and 3 columns, a0 a1 b0 b1 c0 c1 in
    // the wave becomes a0 b0 c0 a1 b1 c1 in the block.
    const CountInt tail = static_cast<CountInt>(map.size());
    if (tail <= 16) {
        // Few columns: one pass over the rows, every column read or written
        // in order beside the block's consecutive elements.
        T* cols[16];
        // The array is indexed by file position u, not by wave column t, so the row loops below
        // need no further look at the map. The map is a permutation of 0 to tail - 1, so each slot
        // in use is filled exactly once.
        for (CountInt t = 0; t < tail; ++t) cols[map[static_cast<size_t>(t)]] = wave + t * rows + r0;
        if (tail == 2) {
            T *a = cols[0], *b = cols[1];
            if (toFile)
                for (CountInt i = 0; i < n; ++i) block[2 * i] = a[i], block[2 * i + 1] = b[i];
            else
                for (CountInt i = 0; i < n; ++i) a[i] = block[2 * i], b[i] = block[2 * i + 1];
            return;
        }
        for (CountInt i = 0; i < n; ++i) {
            T* row = block + i * tail;
            if (toFile)
                for (CountInt u = 0; u < tail; ++u) row[u] = cols[u][i];
            else
                for (CountInt u = 0; u < tail; ++u) cols[u][i] = row[u];
        }
        return;
    }
    // With more than 16 columns the rows are taken in tiles, so that the same small part of the
    // block is revisited while the columns are gone through. A column gives consecutive elements,
    // but its places in the block are tail elements apart. For 1000 rows there are 16 tiles, the
    // last of 40 rows.
    for (CountInt i0 = 0; i0 < n; i0 += kTileRows) {
        CountInt i1 = std::min(n, i0 + kTileRows);
        for (CountInt t = 0; t < tail; ++t) {
            T* col = wave + t * rows + r0;
            T* dst = block + map[static_cast<size_t>(t)];
            if (toFile)
                for (CountInt i = i0; i < i1; ++i) dst[i * tail] = col[i];
            else
                for (CountInt i = i0; i < i1; ++i) col[i] = dst[i * tail];
        }
    }
}

void reorderBytes(char* wave, char* block, int es, CountInt rows, CountInt r0, CountInt n,
                  const std::vector<CountInt>& map, bool toFile) {
    // Only the width of an element matters for moving it, so the data is copied as unsigned
    // integers: 2 bytes for 16-bit integers, 4 for floats and 32-bit integers, 8 for doubles and
    // for complex floats, whose two parts move together. Copying as integers also leaves the bit
    // patterns of NaNs untouched.
    switch (es) {
        case 2: reorder(reinterpret_cast<uint16_t*>(wave), reinterpret_cast<uint16_t*>(block), rows, r0, n, map, toFile); break;
        case 4: reorder(reinterpret_cast<uint32_t*>(wave), reinterpret_cast<uint32_t*>(block), rows, r0, n, map, toFile); break;
        default: reorder(reinterpret_cast<uint64_t*>(wave), reinterpret_cast<uint64_t*>(block), rows, r0, n, map, toFile); break;
    }
}

int waveRank(const Wave& w) { return dimensionCount(w); }

// ---- saving ------------------------------------------------------------------------

struct Writer {
    FileArgs& a;
    std::string file;
    std::string error;

    int failHere(int code, const std::string& what) {
        return a.fail(code, "cannot write " + quoted(file) + ": " + what);
    }
};

// Group (or, for the root group, file) creation properties that track the
// order objects are made in.
hid_t orderedGroupProps(hid_t cls = H5P_GROUP_CREATE) {
    // The index is what lets links() and attrs() iterate by creation order, and HDF5 allows it
    // only together with tracking. The caller owns the returned id. The file creation class
    // derives from the group creation class, which is how the root group, never made by
    // H5Gcreate2, gets the setting.
    hid_t gcpl = H5Pcreate(cls);
    H5Pset_link_creation_order(gcpl, H5P_CRT_ORDER_TRACKED | H5P_CRT_ORDER_INDEXED);
    H5Pset_attr_creation_order(gcpl, H5P_CRT_ORDER_TRACKED | H5P_CRT_ORDER_INDEXED);
    return gcpl;
}

bool writeWaveAttrs(hid_t ds, const Wave& w) {
    if (!writeDoubles(ds, "offset", w.offset, 4) || !writeDoubles(ds, "delta", w.delta, 4) ||
        !writeStrings(ds, "units", w.units, 4) || !writeStrings(ds, "dimLabels", w.dimLabel, 4) ||
        !writeString(ds, "dataUnits", w.dataUnits) || !writeDoubles(ds, "fullScale", w.fullScale, 2))
        return false;
    for (int d = 0; d < MAX_DIMENSIONS; ++d) {
        const auto& labels = w.labels[d];
        // A dimension whose labels are all empty gets no attribute. Otherwise the list is padded
        // with empty strings to the dimension's size: 5 rows with the labels a and b are written
        // as a, b and three empty strings, and readWaveAttrs takes the padding off again.
        bool any = std::any_of(labels.begin(), labels.end(), [](const std::string& s) { return !s.empty(); });
        if (!any) continue;
        std::vector<std::string> all(static_cast<size_t>(std::max<CountInt>(w.dims[d], 0)));
        for (size_t i = 0; i < all.size() && i < labels.size(); ++i) all[i] = labels[i];
        std::string name = "labels" + std::to_string(d);
        if (!writeStrings(ds, name.c_str(), all.data(), all.size())) return false;
    }
    return true;
}

int saveWave(Writer& wr, hid_t loc, const Wave& w) {
    int rank = waveRank(w);
    hsize_t fdims[MAX_DIMENSIONS];
    for (int d = 0; d < rank; ++d) fdims[d] = static_cast<hsize_t>(w.dims[d]);
    Hid fsp = space(H5Screate_simple(rank, fdims, nullptr));
    Hid mt = memoryType(w.type);
    Hid fileType = w.type == NT_FP32 ? type(H5Tcopy(H5T_IEEE_F32LE))
                 : w.type == NT_FP64 ? type(H5Tcopy(H5T_IEEE_F64LE))
                 : w.type == NT_I32 ? type(H5Tcopy(H5T_STD_I32LE))
                 : w.type == (NT_I16 | NT_UNSIGNED) ? type(H5Tcopy(H5T_STD_U16LE))
                 : memoryType(w.type);
    Hid ds = dataset(H5Dcreate2(loc, w.name.c_str(), fileType.get(), fsp.get(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT));
    if (!ds.ok()) return wr.failHere(HOST_FILE_NOT_WRITABLE, "cannot make the dataset of wave '" + w.name + "'");
    CountInt rows = w.dims[0], total = pointCount(w);
    bool ok = true;
    if (total > 0) {
        if (w.type == TEXT_WAVE_TYPE) {
            // Text is reordered by moving pointers, so the strings stay in the wave and go out in
            // one call. In a wave of 2 rows and 3 columns, row 1 of column 0 is text[1] and goes
            // to p[1 * 3 + 0] = p[3].
            std::vector<const char*> p(static_cast<size_t>(total));
            std::vector<CountInt> map = tailMap(w.dims, rank);
            CountInt tail = static_cast<CountInt>(map.size());
            for (CountInt t = 0; t < tail; ++t)
                for (CountInt i = 0; i < rows; ++i)
                    p[static_cast<size_t>(i * tail + map[static_cast<size_t>(t)])] = w.text[static_cast<size_t>(i + rows * t)].c_str();
            ok = H5Dwrite(ds.get(), mt.get(), H5S_ALL, H5S_ALL, H5P_DEFAULT, p.data()) >= 0;
        } else if (rank == 1) {
            ok = H5Dwrite(ds.get(), mt.get(), H5S_ALL, H5S_ALL, H5P_DEFAULT, dataOf(w)) >= 0;
        } else {
            int es = elementSize(w.type);
            std::vector<CountInt> map = tailMap(w.dims, rank);
            CountInt tail = static_cast<CountInt>(map.size());
            // With 3 columns of 8-byte doubles a row takes 24 bytes, so a block has 8388608 / 24 =
            // 349525 rows; 1000000 rows then start blocks at 0, 349525 and 699050, the last of
            // 300950 rows. A row wider than the block size would give 0 and the loop would not
            // advance, hence the minimum of 1.
            CountInt step = std::max<CountInt>(1, static_cast<CountInt>(kBlockBytes) / (tail * es));
            std::vector<char> block(static_cast<size_t>(std::min(step, rows) * tail * es));
            for (CountInt r0 = 0; ok && r0 < rows; r0 += step) {
                CountInt n = std::min(step, rows - r0);
                reorderBytes(dataOf(w), block.data(), es, rows, r0, n, map, true);
                hsize_t start[MAX_DIMENSIONS] = {static_cast<hsize_t>(r0), 0, 0, 0}, count[MAX_DIMENSIONS];
                count[0] = static_cast<hsize_t>(n);
                for (int d = 1; d < rank; ++d) count[d] = fdims[d];
                // The memory space describes the packed block, and the hyperslab marks the same
                // rows in the file. H5S_SELECT_SET replaces the selection of the previous pass, so
                // fsp can be used again for each block.
                Hid msp = space(H5Screate_simple(rank, count, nullptr));
                ok = H5Sselect_hyperslab(fsp.get(), H5S_SELECT_SET, start, nullptr, count, nullptr) >= 0 &&
                     H5Dwrite(ds.get(), mt.get(), msp.get(), fsp.get(), H5P_DEFAULT, block.data()) >= 0;
            }
        }
    }
    if (!ok || !writeWaveAttrs(ds.get(), w) || !ds.close())
        return wr.failHere(HOST_FILE_NOT_WRITABLE, "writing wave '" + w.name + "' failed (is the disk full?)");
    return 0;
}

bool writeVariables(hid_t loc, const Folder& f) {
    for (const auto& v : f.numVars)
        if (!writeDouble(loc, v->name.c_str(), v->num)) return false;
    for (const auto& v : f.strVars)
        if (!(v->isNull ? writeNullString(loc, v->name.c_str()) : writeString(loc, v->name.c_str(), v->str))) return false;
    return true;
}

int saveFolder(Writer& wr, hid_t loc, const Folder& f) {
    if (!writeVariables(loc, f)) return wr.failHere(HOST_FILE_NOT_WRITABLE, "writing the variables of " + folderPath(&f) + " failed");
    for (const auto& w : f.waves)
        if (saveWave(wr, loc, *w)) return wr.a.f.code;
    for (const auto& sub : f.folders) {
        // Each sub-group needs the creation order settings for itself, since HDF5 does not inherit
        // them from the group above.
        Hid gcpl = plist(orderedGroupProps());
        Hid g = group(H5Gcreate2(loc, sub->name.c_str(), H5P_DEFAULT, gcpl.get(), H5P_DEFAULT));
        if (!g.ok()) return wr.failHere(HOST_FILE_NOT_WRITABLE, "cannot make the group of " + folderPath(sub.get()));
        if (saveFolder(wr, g.get(), *sub)) return wr.a.f.code;
        if (!g.close()) return wr.failHere(HOST_FILE_NOT_WRITABLE, "writing " + folderPath(sub.get()) + " failed");
    }
    return 0;
}

// ---- loading --------------------------------------------------------------------------

struct LoadedVar {
    std::string name;
    bool isString = false, isNull = false;
    double num = 0;
    std::string str;
};

// One group of the file in memory, with its sub-groups nested inside. It owns its waves and has no
// tie to the folder tree until install() runs, so an error while reading discards it by plain
// destruction.
struct LoadedFolder {
    std::string name;
    std::vector<std::unique_ptr<Wave>> waves;
    std::vector<LoadedVar> vars;
    std::vector<std::unique_ptr<LoadedFolder>> folders;
};

struct Reader {
    FileArgs& a;
    std::string file;

    int bad(const std::string& what) {
        return a.fail(HOST_FILE_BAD_FORMAT, "cannot load " + quoted(file) + ": " + what);
    }
};

bool readWaveAttrs(hid_t ds, Wave& w, std::string& why) {
    std::vector<double> d;
    std::vector<std::string> s;
    auto four = [&](const char* name, auto assign) {
        if (readDoubles(ds, name, d)) {
            if (d.size() != 4) return false;
            for (int k = 0; k < 4; ++k) assign(k, d[static_cast<size_t>(k)]);
        }
        return true;
    };
    if (!four("offset", [&](int k, double v) { w.offset[k] = v; }) ||
        !four("delta", [&](int k, double v) { w.delta[k] = v; })) {
        why = "its offset and delta attributes must list four dimensions";
        return false;
    }
    if (readStrings(ds, "units", s)) {
        if (s.size() != 4) return why = "its units attribute must list four dimensions", false;
        for (int k = 0; k < 4; ++k) w.units[k] = s[static_cast<size_t>(k)];
    }
    if (readStrings(ds, "dimLabels", s)) {
        if (s.size() != 4) return why = "its dimLabels attribute must list four dimensions", false;
        for (int k = 0; k < 4; ++k) w.dimLabel[k] = s[static_cast<size_t>(k)];
    }
    if (readStrings(ds, "dataUnits", s) && s.size() == 1) w.dataUnits = s[0];
    if (readDoubles(ds, "fullScale", d)) {
        if (d.size() != 2) return why = "its fullScale attribute must hold two values", false;
        w.fullScale[0] = d[0];
        w.fullScale[1] = d[1];
    }
    for (int k = 0; k < MAX_DIMENSIONS; ++k) {
        std::string name = "labels" + std::to_string(k);
        if (!readStrings(ds, name.c_str(), s)) continue;
        // Dimensions the wave lacks have size 0, so a labels attribute for one of them must be
        // empty. The check comes before the trimming below because the saved list is padded to the
        // full length of the dimension.
        if (static_cast<CountInt>(s.size()) != std::max<CountInt>(w.dims[k], 0))
            return why = "its " + name + " attribute does not match the dimension's size", false;
        while (!s.empty() && s.back().empty()) s.pop_back();   // labels are kept as far as the last one set
        w.labels[k] = s;
    }
    return true;
}

// Builds the wave on its own and hands it to out only when data and attributes are complete; on an
// error out is left alone. The argument where is the group's path with a closing slash and serves
// only in messages.
int loadWave(Reader& rd, hid_t loc, const std::string& name, const std::string& where, std::unique_ptr<Wave>& out) {
    std::string what = "dataset '" + where + name + "'";
    Hid ds = dataset(H5Dopen2(loc, name.c_str(), H5P_DEFAULT));
    if (!ds.ok()) return rd.bad(what + " cannot be opened");
    Hid ft = type(H5Dget_type(ds.get()));
    int wt = waveTypeOf(ft.get());
    if (wt < 0) return rd.bad(what + " holds a type no wave has");
    Hid fsp = space(H5Dget_space(ds.get()));
    int rank = H5Sget_simple_extent_ndims(fsp.get());
    // Scalar and null dataspaces have rank 0 and are refused here. The check must come before the
    // dimensions are fetched, because fdims and dims have room for MAX_DIMENSIONS entries.
    if (rank < 1 || rank > MAX_DIMENSIONS) return rd.bad(what + " has " + std::to_string(rank) + " dimensions (1 to 4 load)");
    hsize_t fdims[MAX_DIMENSIONS];
    H5Sget_simple_extent_dims(fsp.get(), fdims, nullptr);
    CountInt dims[MAX_DIMENSIONS] = {0, 0, 0, 0};
    for (int d = 0; d < rank; ++d) dims[d] = static_cast<CountInt>(fdims[d]);
    for (int d = 0; d < rank && rank > 1; ++d)
        if (dims[d] == 0) return rd.bad(what + " has an empty dimension beside others (waves have none)");
    std::unique_ptr<Wave> w;
    if (int rc = newWave(name, wt, dims, w)) return rd.a.fail(rc, "cannot load " + quoted(rd.file) + ": " + what + " does not fit in memory");
    Hid mt = memoryType(wt);
    CountInt rows = dims[0], total = pointCount(*w);
    bool ok = true;
    if (total > 0) {
        if (wt == TEXT_WAVE_TYPE) {
            // This reverses the text branch of saveWave, but here the strings belong to HDF5. They
            // are copied into the wave first and then released by H5Dvlen_reclaim, which needs the
            // pointers still in place.
            std::vector<char*> p(static_cast<size_t>(total), nullptr);
            ok = H5Dread(ds.get(), mt.get(), H5S_ALL, H5S_ALL, H5P_DEFAULT, p.data()) >= 0;
            if (ok) {
                std::vector<CountInt> map = tailMap(dims, rank);
                CountInt tail = static_cast<CountInt>(map.size());
                for (CountInt t = 0; t < tail; ++t)
                    for (CountInt i = 0; i < rows; ++i) {
                        const char* s = p[static_cast<size_t>(i * tail + map[static_cast<size_t>(t)])];
                        w->text[static_cast<size_t>(i + rows * t)] = s ? s : "";
                    }
                H5Dvlen_reclaim(mt.get(), fsp.get(), H5P_DEFAULT, p.data());
            }
        } else if (rank == 1) {
            ok = H5Dread(ds.get(), mt.get(), H5S_ALL, H5S_ALL, H5P_DEFAULT, dataOf(*w)) >= 0;
        } else {
            int es = elementSize(wt);
            std::vector<CountInt> map = tailMap(dims, rank);
            CountInt tail = static_cast<CountInt>(map.size());
            CountInt step = std::max<CountInt>(1, static_cast<CountInt>(kBlockBytes) / (tail * es));
            std::vector<char> block(static_cast<size_t>(std::min(step, rows) * tail * es));
            // Blocks are cut as in saveWave. Each is read before it is reordered, and a failed
            // read ends the loop with ok false, so stale buffer contents are not copied into the
            // wave.
            for (CountInt r0 = 0; ok && r0 < rows; r0 += step) {
                CountInt n = std::min(step, rows - r0);
                hsize_t start[MAX_DIMENSIONS] = {static_cast<hsize_t>(r0), 0, 0, 0}, count[MAX_DIMENSIONS];
                count[0] = static_cast<hsize_t>(n);
                for (int d = 1; d < rank; ++d) count[d] = fdims[d];
                Hid msp = space(H5Screate_simple(rank, count, nullptr));
                ok = H5Sselect_hyperslab(fsp.get(), H5S_SELECT_SET, start, nullptr, count, nullptr) >= 0 &&
                     H5Dread(ds.get(), mt.get(), msp.get(), fsp.get(), H5P_DEFAULT, block.data()) >= 0;
                if (ok) reorderBytes(dataOf(*w), block.data(), es, rows, r0, n, map, false);
            }
        }
    }
    if (!ok) return rd.a.fail(HOST_FILE_NOT_READABLE, "cannot load " + quoted(rd.file) + ": reading " + what + " failed (the file is damaged or cut short)");
    std::string why;
    if (!readWaveAttrs(ds.get(), *w, why)) return rd.bad(what + ": " + why);
    out = std::move(w);
    return 0;
}

struct IterState {
    std::vector<std::string> names;
};

// Copies the name, which HDF5 lends only for the duration of the call. Returning 0 lets the
// iteration go on; a positive value would end it early and a negative one would count as a
// failure.
herr_t collectLink(hid_t, const char* name, const H5L_info_t*, void* data) {
    static_cast<IterState*>(data)->names.emplace_back(name);
    return 0;
}

herr_t collectAttr(hid_t, const char* name, const H5A_info_t*, void* data) {
    static_cast<IterState*>(data)->names.emplace_back(name);
    return 0;
}

// Names in creation order where the file tracks it, else by name.
std::vector<std::string> links(hid_t g) {
    IterState st;
    // The null index pointer starts at the first link. HDF5 returns an error when the group does
    // not track creation order; names gathered up to then are dropped so that the second pass
    // cannot list one twice.
    if (H5Literate(g, H5_INDEX_CRT_ORDER, H5_ITER_INC, nullptr, collectLink, &st) < 0) {
        st.names.clear();
        H5Literate(g, H5_INDEX_NAME, H5_ITER_INC, nullptr, collectLink, &st);
    }
    return st.names;
}

std::vector<std::string> attrs(hid_t loc) {
    IterState st;
    if (H5Aiterate2(loc, H5_INDEX_CRT_ORDER, H5_ITER_INC, nullptr, collectAttr, &st) < 0) {
        st.names.clear();
        H5Aiterate2(loc, H5_INDEX_NAME, H5_ITER_INC, nullptr, collectAttr, &st);
    }
    return st.names;
}

int loadGroup(Reader& rd, hid_t g, const std::string& where, LoadedFolder& out, bool isRoot) {
    for (const std::string& an : attrs(g)) {
        if (isRoot && an.rfind("orvo:", 0) == 0) continue;
        if (!isValidName(an)) return rd.bad("attribute '" + an + "' of group '" + where + "' cannot name a variable");
        LoadedVar v;
        v.name = an;
        std::vector<std::string> s;
        std::vector<double> d;
        // Strings are tried first because readStrings returns false for a numeric attribute, which
        // then goes on to readDoubles. A null string has no s[0], so it keeps only its flag. An
        // integer attribute is accepted too and becomes a number variable.
        if (readStrings(g, an.c_str(), s, &v.isNull)) {
            if (!v.isNull && s.size() != 1) return rd.bad("string attribute '" + where + an + "' must hold one value");
            v.isString = true;
            if (!v.isNull) v.str = s[0];
        } else if (readDoubles(g, an.c_str(), d) && d.size() == 1) {
            v.num = d[0];
        } else {
            return rd.bad("attribute '" + where + an + "' is neither one number nor one string");
        }
        out.vars.push_back(std::move(v));
    }
    for (const std::string& ln : links(g)) {
        if (!isValidName(ln)) return rd.bad("'" + where + ln + "' cannot name a wave or data folder");
        H5O_info_t info;
        if (H5Oget_info_by_name(g, ln.c_str(), &info, H5P_DEFAULT) < 0) return rd.bad("'" + where + ln + "' cannot be read");
        if (info.type == H5O_TYPE_DATASET) {
            std::unique_ptr<Wave> w;
            if (loadWave(rd, g, ln, where, w)) return rd.a.f.code;
            out.waves.push_back(std::move(w));
        } else if (info.type == H5O_TYPE_GROUP) {
            Hid sub = group(H5Gopen2(g, ln.c_str(), H5P_DEFAULT));
            if (!sub.ok()) return rd.bad("group '" + where + ln + "' cannot be opened");
            auto lf = std::make_unique<LoadedFolder>();
            lf->name = ln;
            // The path grows with a closing slash: below / the group a gives /a/, so messages can
            // append a name directly.
            if (loadGroup(rd, sub.get(), where + ln + "/", *lf, false)) return rd.a.f.code;
            out.folders.push_back(std::move(lf));
        } else {
            return rd.bad("'" + where + ln + "' is neither a dataset nor a group");
        }
    }
    return 0;
}

// Checks that everything loaded may be put into `folder` (nothing changes).
int checkInstall(FileArgs& a, const std::string& file, const LoadedFolder& lf, Folder* folder, bool overwrite) {
    auto clash = [&](const std::string& n, const std::string& what) {
        return a.fail(NAME_IN_USE, "cannot load " + quoted(file) + " into " + folderPath(folder) + ": " + what + " '" + n +
                                       "' exists already" + (overwrite ? " as another kind of object" : " (use /O to replace it)"));
    };
    // This walks the same tree as install() and has to stay in step with it: install() reports no
    // errors, so whatever it could not put in place must be refused here.
    for (const auto& w : lf.waves) {
        const Folder::Entry* e = findEntry(folder, w->name);
        if (!e) continue;
        if (!overwrite || e->kind != WAVE_OBJECT) return clash(w->name, "an object");
        // The kind check above makes this cast valid. A wave that is held is refused even with /O,
        // before anything has been replaced.
        if (static_cast<Wave*>(e->object)->holds > 0)
            return a.fail(HOST_WAVE_IN_USE, "cannot load " + quoted(file) + ": wave '" + w->name + "' is held and cannot be replaced");
    }
    for (const LoadedVar& v : lf.vars) {
        const Folder::Entry* e = findEntry(folder, v.name);
        // With /O a number may replace a string and the reverse, but neither may take the place of
        // a wave or folder.
        if (e && (!overwrite || (e->kind != VAR_OBJECT && e->kind != STR_OBJECT))) return clash(v.name, "an object");
    }
    for (const auto& sub : lf.folders) {
        const Folder::Entry* e = findEntry(folder, sub->name);
        // A folder that does not exist yet cannot clash, so nothing beneath it needs checking. An
        // existing one is merged with or without /O, and its contents are compared in turn.
        if (!e) continue;
        if (e->kind != DATAFOLDER_OBJECT) return clash(sub->name, "an object");
        if (checkInstall(a, file, *sub, static_cast<Folder*>(e->object), overwrite)) return a.f.code;
    }
    return 0;
}

// Must run only after checkInstall() has passed for the same folder and the same overwrite
// setting. It moves the waves out of lf, so one loaded tree can be installed once.
void install(LoadedFolder& lf, Folder* folder) {
    for (const LoadedVar& v : lf.vars) {
        if (v.isString) setStrVariable(folder, v.name, v.str, v.isNull);
        else setNumVariable(folder, v.name, v.num);
    }
    for (auto& w : lf.waves) installWave(folder, std::move(w));
    for (auto& sub : lf.folders) {
        Folder* f = findFolder(folder, sub->name);
        if (!f) f = addFolder(folder, sub->name);
        install(*sub, f);
    }
}

}  // namespace

int cmdSaveHDF5(HostState& hs, Scanner& sc, Fail& f) {
    FileArgs a{hs, sc, f, "SaveHDF5"};
    bool overwrite = false;
    std::string fl;
    while (a.flag(fl)) {
        if (equalNoCase(fl, "O")) overwrite = true;
        else return a.unknownFlag(fl);
    }
    std::string text, file;
    if (a.path(text) || a.comma() || a.string(file) || a.end()) return f.code;
    // A path that names a wave is taken as the wave, and only otherwise is it tried as a folder.
    // Past this block exactly one of w and folder is non-null.
    Wave* w = resolveWavePath(hs, text);
    Folder* folder = nullptr;
    if (!w) {
        Path p;
        if (parsePath(text, p)) folder = resolveFolderPath(hs, p);
        if (!folder) return a.fail(NOWAV, "no wave or data folder named '" + text + "'");
    }
    quietErrors();
    OutputFile out;
    std::string err;
    if (int rc = out.open(file, overwrite, err)) return a.fail(rc, err);
    Writer wr{a, file, {}};
    {
        // The enclosing scope closes the HDF5 handles before commit() below, and on an early
        // return before out is destroyed.
        Hid fcpl = plist(orderedGroupProps(H5P_FILE_CREATE));
        Hid h = Hid(H5Fcreate(out.tempPath().c_str(), H5F_ACC_TRUNC, fcpl.get(), H5P_DEFAULT), H5Fclose);
        if (!h.ok()) return wr.failHere(HOST_FILE_NOT_WRITABLE, "HDF5 cannot create it");
        Hid root = group(H5Gopen2(h.get(), "/", H5P_DEFAULT));
        // Loading demands the format attribute. The second one only records what was saved, either
        // the word wave or the folder's path; loadGroup skips it by its prefix.
        if (!writeString(root.get(), kFormatAttr, kFormat) ||
            !writeString(root.get(), "orvo:saved", w ? "wave" : folderPath(folder)))
            return wr.failHere(HOST_FILE_NOT_WRITABLE, "writing the file's attributes failed");
        if (w ? saveWave(wr, root.get(), *w) : saveFolder(wr, root.get(), *folder)) return f.code;
        // HDF5 keeps a file open while an object in it is open, so the root group has to go first;
        // otherwise h.close() could report success with data still unwritten.
        root.reset();
        if (!h.close()) return wr.failHere(HOST_FILE_NOT_WRITABLE, "closing the file failed (is the disk full?)");
    }
    if (int rc = out.commit(err)) return a.fail(rc, err);
    return 0;
}

int cmdLoadHDF5(HostState& hs, Scanner& sc, Fail& f) {
    FileArgs a{hs, sc, f, "LoadHDF5"};
    bool overwrite = false;
    std::string fl;
    while (a.flag(fl)) {
        if (equalNoCase(fl, "O")) overwrite = true;
        else return a.unknownFlag(fl);
    }
    std::string file;
    if (a.string(file)) return f.code;
    Folder* folder = hs.current;
    if (sc.accept(',')) {
        std::string text;
        if (a.path(text)) return f.code;
        Path p;
        folder = parsePath(text, p) ? resolveFolderPath(hs, p) : nullptr;
        if (!folder) return a.fail(HOST_NO_SUCH_FOLDER, "no data folder named '" + text + "'");
    }
    if (a.end()) return f.code;
    quietErrors();
    Reader rd{a, file};
    // Opening the file plainly first yields the system's reason, such as a missing file or denied
    // permission, which H5Fis_hdf5 does not give.
    if (FILE* probe = std::fopen(file.c_str(), "rb")) std::fclose(probe);
    else return a.fail(HOST_FILE_NOT_READABLE, "cannot load " + quoted(file) + ": " + std::strerror(errno));
    if (H5Fis_hdf5(file.c_str()) <= 0) return rd.bad("it is not an HDF5 file (or its header is damaged)");
    Hid h = Hid(H5Fopen(file.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT), H5Fclose);
    if (!h.ok()) return rd.bad("HDF5 cannot open it (the file is damaged or cut short)");
    Hid root = group(H5Gopen2(h.get(), "/", H5P_DEFAULT));
    std::vector<std::string> fmt;
    // readStrings can return true with an empty list, so the count is tested before fmt[0] is
    // read.
    if (!root.ok() || !readStrings(root.get(), kFormatAttr, fmt) || fmt.size() != 1 || fmt[0] != kFormat)
        return rd.bad("it is an HDF5 file but not one Orvo wrote (no \"orvo:format\" attribute of \"" + std::string(kFormat) + "\")");
    LoadedFolder lf;
    // The order matters: loadGroup only fills lf and checkInstall only compares, so an error in
    // either leaves the folders as they were. install() comes last and is the one step that
    // changes them.
    if (loadGroup(rd, root.get(), "/", lf, true)) return f.code;
    if (checkInstall(a, file, lf, folder, overwrite)) return f.code;
    install(lf, folder);
    return 0;
}

}  // namespace orvo::host
