#pragma once

// Counts heap allocations made by the current thread while a scope is open: operator new in all its
// forms, and the C allocation functions the framework's storage blocks use.
class AllocationScope
{
public:
    AllocationScope();
    ~AllocationScope();

    long count() const;

    AllocationScope (const AllocationScope&) = delete;
    AllocationScope& operator= (const AllocationScope&) = delete;

private:
    long startCount;
};
