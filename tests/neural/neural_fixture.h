// Fixture of the neural-operation tests: a host with the plug-in, expressions
// evaluated by the host, waves compared with NaN for NaN, and tables of calls
// with the code and first alert each must give.
#pragma once

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/orvo_test.h"

namespace orvo::test {

struct CallCase {
    std::string call;
    int code;
    const char* alert;   // the first alert's text, or null for none
};

class NeuralOpTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        ok("Variable t_num\nString t_str");
    }
    void expectValues(const std::string& wave, const std::vector<double>& want, double tolerance = 1e-5) {
        auto got = values(wave);
        ASSERT_EQ(got.size(), want.size()) << wave;
        for (size_t i = 0; i < got.size(); ++i) {
            if (std::isnan(want[i]))
                EXPECT_TRUE(std::isnan(got[i])) << wave << "[" << i << "] = " << got[i];
            else
                EXPECT_NEAR(got[i], want[i], tolerance * std::max(1.0, std::fabs(want[i]))) << wave << "[" << i << "]";
        }
    }
    // Each call gives its code, and its first alert has the title and text
    // (or no alert is raised); `after` runs after each call.
    void expectCalls(const char* title, const std::vector<CallCase>& cases, const std::function<void(const CallCase&)>& after = {}) {
        for (const CallCase& c : cases) {
            host->clearHistory();
            EXPECT_EQ(run(c.call), c.code) << c.call << "\n" << host->lastError();
            if (c.alert) {
                ASSERT_FALSE(host->alerts().empty()) << c.call;
                EXPECT_EQ(host->alerts()[0].title, title) << c.call;
                EXPECT_EQ(host->alerts()[0].message, c.alert) << c.call;
            } else {
                EXPECT_TRUE(host->alerts().empty()) << c.call << ": " << host->alerts()[0].message;
            }
            if (after) after(c);
        }
    }
};

}  // namespace orvo::test
