/*
 * Turns bin centres into bin edges with one template shared by the float and double entry points;
 * centres 1, 2, 4 give edges 0.5, 1.5, 3, 5.
 */
#include "numeric/image_edges.h"

namespace orvo {

namespace {

template <class T>
T halfWidth(T lower, T upper) {
    T h = (upper - lower) / T(2);
    // Only a negative width is replaced; two equal centres give 0, so the edge between them falls
    // on the centre.
    return h < T(0) ? T(kMinImageHalfWidth) : h;
}

template <class T>
void edgesOf(int64_t n, const T* c, T* edges) {
    if (n <= 0) return;
    if (n == 1) {
        edges[0] = c[0] - T(0.5);
        edges[1] = c[0] + T(0.5);
        return;
    }
    edges[0] = c[0] - halfWidth(c[0], c[1]);
    for (int64_t i = 1; i < n; ++i) edges[i] = c[i] - halfWidth(c[i - 1], c[i]);
    edges[n] = c[n - 1] + halfWidth(c[n - 2], c[n - 1]);
}

}  // namespace

void getImageEdges(int64_t n, const float* centres, float* edges) { edgesOf(n, centres, edges); }

void getImageEdgesD(int64_t n, const double* centres, double* edges) { edgesOf(n, centres, edges); }

void getImageEdgesDouble(int64_t n, const double* centres, double* edges) {
    edgesOf(n, centres, edges);
}

}  // namespace orvo
