// Native argument records of the converted calls, with the arena and context every conversion uses.
#pragma once

#include "capture/convert/NativeArgsArena.h"
#include "capture/convert/NativeTypes.h"
#include "capture/convert/ObjectMap.h"

// serializer::<API>::<Interface>::<Method>Args and serializer::vrx12ext::<Function>Args, generated
// from the API model into the build tree.
#include "convert/NativeArgsRecords.h"
