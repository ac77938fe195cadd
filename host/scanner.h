// Character scanner over one command of the command language, and the
// failure record every parsing and evaluation step fills.
#pragma once

#include <string>
#include <string_view>

#include "host/host_state.h"

namespace orvo::host {

// The first failure wins: later ones keep the code and message already set.
struct Fail {
    int code = 0;
    std::string msg;
    int set(int c, std::string m) {
        if (!code) {
            code = c;
            msg = std::move(m);
        }
        return code;
    }
};

struct Scanner {
    std::string_view s;
    size_t pos = 0;

    explicit Scanner(std::string_view text) : s(text) {}

    void skip() {
        while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t')) ++pos;
    }
    bool atEnd() {
        skip();
        return pos >= s.size();
    }
    char peek() {
        skip();
        return pos < s.size() ? s[pos] : 0;
    }
    char raw(size_t ahead = 0) const {
        size_t k = pos + ahead;
        return k < s.size() ? s[k] : 0;
    }
    bool accept(char c) {
        if (peek() != c) return false;
        ++pos;
        return true;
    }
    // Accepts an operator of one or two characters exactly.
    bool acceptOp(std::string_view op) {
        skip();
        if (s.substr(pos, op.size()) != op) return false;
        pos += op.size();
        return true;
    }
    // A name starting here (no spaces skipped); empty when none.
    std::string_view name() {
        if (pos >= s.size() || !isNameStart(s[pos])) return {};
        size_t j = pos;
        while (j < s.size() && isNameChar(s[j])) ++j;
        std::string_view n = s.substr(pos, j - pos);
        pos = j;
        return n;
    }
    // Text near the scanner for messages: "near 'abc...'" or "at the end".
    std::string near() const {
        size_t p = pos;
        while (p < s.size() && (s[p] == ' ' || s[p] == '\t')) ++p;
        if (p >= s.size()) return "at the end of the command";
        std::string_view rest = s.substr(p, 24);
        return "near '" + std::string(rest) + (p + 24 < s.size() ? "...'" : "'");
    }
};

}  // namespace orvo::host
