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

// While one lives, the allocation by operator new on any other thread that
// comes `failAt` allocations from now, counted over all of them, throws
// std::bad_alloc: what a worker thread meets when memory runs out.
class FailingAllocationElsewhere {
public:
    explicit FailingAllocationElsewhere(long failAt);
    ~FailingAllocationElsewhere();
    FailingAllocationElsewhere(const FailingAllocationElsewhere&) = delete;
    FailingAllocationElsewhere& operator=(const FailingAllocationElsewhere&) = delete;
    bool failed() const;
};

}  // namespace testing_support
