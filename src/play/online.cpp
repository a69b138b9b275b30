#include "play/online.h"

namespace play {

namespace {
OnlineMaker maker = nullptr;
}

void set_online_maker(OnlineMaker m) { maker = m; }
OnlineMaker online_maker() { return maker; }

}  // namespace play
