#pragma once
// The processing of a frame written out sample by sample, exactly as its
// formulas read: every sum in index order, every test on each sample, one
// weight per index. The library takes faster routes (blocks, lanes, fused
// passes); tests hold its results to this form bit for bit.
#include <cstdint>
#include <string>
#include <vector>

namespace kovratest::literal {

struct Window {
    std::int32_t taperStart = 0, burstStart = 0, burstEnd = 0, taperEnd = 0;
};

Window burstWindow(const std::vector<std::int32_t>& channel, double threshold);
std::vector<double> blendWeights(const Window& window, int n);
void fitLine(const std::vector<std::int32_t>& x, const std::vector<std::int32_t>& y, const Window& window, double& gain,
             double& offset);
// gain * x + offset truncated toward zero; beyond int32 the low 32 bits of the
// int64 truncation; not-a-number and beyond int64: 0.
std::int32_t mapSample(std::int32_t x, double gain, double offset);

// One combineChannels call that recomputes its window (threshold 20000 times
// thresholdScale): first becomes the mapped channel; returns the output.
std::vector<double> combine(std::vector<std::int32_t>& first, const std::vector<std::int32_t>& second,
                            int thresholdScale = 1);

// The interferogram the acquisition loop makes of one frame (20-byte header
// and payload, as it arrived): both halves, divided by scans.
std::vector<double> interferogramOfFrame(const std::string& frame, int scans);

}  // namespace kovratest::literal
