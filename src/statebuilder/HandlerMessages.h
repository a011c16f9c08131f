// The capture-schema message headers the handlers share, precompiled once for all of them (the build's
// precompiled header of the handler sources; each source still includes what it uses).
#pragma once

#include "d3d12/id3d12device4_args.pb.h"
#include "d3d12/id3d12device5_args_manual.pb.h"
#include "d3d12/id3d12device_args.pb.h"
#include "d3d12/id3d12device_args_manual.pb.h"
#include "d3d12/id3d12graphicscommandlist1_args.pb.h"
#include "d3d12/id3d12graphicscommandlist4_args.pb.h"
#include "d3d12/id3d12graphicscommandlist_args.pb.h"
#include "d3d12/id3d12graphicscommandlist_args_manual.pb.h"
#include "d3d12/id3d12object_args.pb.h"
#include "d3d12/id3d12resource_args.pb.h"
#include "windows/windows_enums.pb.h"
