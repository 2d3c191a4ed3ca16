#pragma once

// The replacement operator new of a test program that links FailingAllocator.cpp: it fails on
// demand, so a test can run code with no memory from it.
namespace unit_support {

// From now on, every operator new fails with std::bad_alloc (armed) or works (not armed); any
// thread may call it.
void FailAllocations(bool armed);

// Whether an operator new has failed since the last call to FailAllocations.
bool AllocationFailed();

}  // namespace unit_support
