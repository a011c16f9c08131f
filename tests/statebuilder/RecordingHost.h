// The tests' usage-graph host is the inspector's own: one listing for the main job and the replay tests.
#pragma once

#include "UsageGraphHost.h"

namespace statebuilder_test
{
using namespace vastel;
using RecordingHost = inspector::UsageGraphHost;
} // namespace statebuilder_test
