// SOCI for the board. Debian's build of SOCI announces its Boost adapters in
// soci-config.h, but the package does not bring Boost's headers; the board
// uses none of those adapters, so they are switched off before SOCI's own
// headers read the switch.
#pragma once

#include <soci/soci-config.h>
#undef SOCI_HAVE_BOOST
#undef SOCI_HAVE_BOOST_DATE_TIME
#include <soci/soci.h>
