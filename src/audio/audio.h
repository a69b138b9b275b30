// The audio module's public interface: the control block, the synthesiser and
// the SDL output that plays it.
#pragma once

#include "audio/control.h"
#include "audio/output.h"
#include "audio/synth.h"
