// kestrel's values and its embedded game image.
#include "console/shell/embed.h"
#include "console/shell/portable/title.h"

namespace shell {

const TitleValues kTitle = {
    "Arvel5",
    "Arvel V　～Sandveil～",
    "\\kestrel.ini",
    224,
    0,
    ImageLayout::kLengthFirst,
    kBotKestrel,
};

}  // namespace shell
