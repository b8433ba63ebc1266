/*
 * Keeps the sizes in force in one global that tests may replace.
 */
#include "platform/SizeTuning.h"

namespace dbcs {
namespace {

TSizeTuning g_sizes;

}  // namespace

const TSizeTuning& SizeTuning() noexcept { return g_sizes; }

void SetSizeTuningForTesting(const TSizeTuning& sizes) noexcept { g_sizes = sizes; }

}  // namespace dbcs
