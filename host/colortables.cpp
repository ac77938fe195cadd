// The host's built-in colour tables: 256 colours each, components 0..65535.
//
// With t = k/255 for colour k and c(v) = round(65535 * v) after limiting v to
// 0..1, colour k of each table is:
//   Grays         (t, t, t)
//   Rainbow       HSV colour of hue 270*t degrees (red, yellow, green, cyan,
//                 blue to violet), saturation 1, value 1
//   YellowHot     (3t, 3t - 1, 3t - 2): black, red, yellow, white
//   BlueHot       (3t - 2, 3t - 1, 3t): black, blue, cyan, white
//   RedWhiteBlue  t <= 0.5: (1, 2t, 2t); t > 0.5: (2 - 2t, 2 - 2t, 1)
#include <cmath>

#include "host/host_state.h"

namespace orvo::host {

namespace {

unsigned short component(double v) {
    if (!(v > 0)) v = 0;
    if (v > 1) v = 1;
    return static_cast<unsigned short>(std::lround(65535.0 * v));
}

void rainbow(double t, double rgb[3]) {
    double h = 270.0 * t / 60.0;
    int sector = static_cast<int>(h);
    if (sector > 5) sector = 5;
    double x = 1.0 - std::fabs(std::fmod(h, 2.0) - 1.0);
    static const int pick[6][3] = {{0, 1, 2}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}, {1, 2, 0}, {0, 2, 1}};
    // pick[s][c]: 0 = full, 1 = x, 2 = none for channel c in sector s.
    for (int c = 0; c < 3; ++c) {
        int k = pick[sector][c];
        rgb[c] = k == 0 ? 1.0 : (k == 1 ? x : 0.0);
    }
}

void colour(int table, double t, double rgb[3]) {
    switch (table) {
        case 0: rgb[0] = rgb[1] = rgb[2] = t; break;
        case 1: rainbow(t, rgb); break;
        case 2: rgb[0] = 3 * t; rgb[1] = 3 * t - 1; rgb[2] = 3 * t - 2; break;
        case 3: rgb[0] = 3 * t - 2; rgb[1] = 3 * t - 1; rgb[2] = 3 * t; break;
        default:
            if (t <= 0.5) {
                rgb[0] = 1;
                rgb[1] = rgb[2] = 2 * t;
            } else {
                rgb[0] = rgb[1] = 2 - 2 * t;
                rgb[2] = 1;
            }
            break;
    }
}

constexpr int kTables = 5;
const char* const kNames[kTables] = {"Grays", "Rainbow", "YellowHot", "BlueHot", "RedWhiteBlue"};

struct Tables {
    OrvoColorTableRec table[kTables];
    OrvoColorTableRec* master[kTables];
    Tables() {
        for (int i = 0; i < kTables; ++i) {
            table[i].name = kNames[i];
            table[i].numColors = 256;
            for (int k = 0; k < 256; ++k) {
                double rgb[3];
                colour(i, k / 255.0, rgb);
                for (int c = 0; c < 3; ++c) table[i].rgb[k][c] = component(rgb[c]);
            }
            master[i] = &table[i];
        }
    }
};

}  // namespace

IgorColorTableHandle findColorTable(std::string_view name) {
    static Tables tables;   // built once, read-only afterwards
    for (int i = 0; i < kTables; ++i)
        if (equalNoCase(name, kNames[i])) return &tables.master[i];
    return nullptr;
}

}  // namespace orvo::host
