#pragma once
// The identifier of a head job: its kind is 190, and it equals every identifier of that kind, so
// every head job identifier equals every other, whatever their numbers.

#include "head/GenericIdentifier.h"

class HeadJobIdentifier : public GenericIdentifier<GenericJob> {
public:
    static constexpr int kKind = 190;

    int GetKind() const override { return kKind; }
    bool IsEqual(const GenericIdentifier<GenericJob>& other) const override {
        return GetKind() == other.GetKind();
    }
};
