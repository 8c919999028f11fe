#pragma once
// The name of a table's case in test reports and CTest: the words its row
// gives in `name`. GoogleTest refuses a name with other characters than
// letters, digits and underscores, so a row cannot smuggle raw bytes into it.
#include <string>

#include <gtest/gtest.h>

namespace kovratest {

struct CaseName {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return std::string(info.param.name);
    }
};

}  // namespace kovratest
