// SPDX-License-Identifier: MIT
// Test helper: the test program's operator new can be told to fail.
#pragma once

namespace testing_support {

// While one lives, the allocation by operator new on this thread that comes
// `failAt` allocations from now (0: the next one) throws std::bad_alloc; the
// ones before and after it succeed.
class FailingAllocation {
public:
    explicit FailingAllocation(long failAt);
    ~FailingAllocation();
    FailingAllocation(const FailingAllocation&) = delete;
    FailingAllocation& operator=(const FailingAllocation&) = delete;
    // Whether the allocation came and failed.
    bool failed() const;
};

}  // namespace testing_support
