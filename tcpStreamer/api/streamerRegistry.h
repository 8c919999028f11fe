#pragma once
// The default instrument's streamer as tests reach it: a shared hold on its
// lifetime lock and the streamer (or null) it protects.
#include "acquisition/instrumentRegistry.h"

namespace kovra {

class StreamerUse {
public:
    StreamerUse() : use_(defaultInstrument()) {}
    KovraStreamer* get() const { return use_.get(); }
    KovraStreamer* operator->() const { return use_.get(); }
    explicit operator bool() const { return static_cast<bool>(use_); }

private:
    Instrument::StreamerUse use_;
};

}  // namespace kovra
