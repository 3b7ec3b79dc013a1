// merlin's values and its embedded game image.
#include "console/shell/embed.h"
#include "console/shell/portable/title.h"

namespace shell {

const TitleValues kTitle = {
    "ARVEL Ⅳ",
    "ARVEL Ⅳ",
    "\\ARVEL Ⅳ.ini",
    240,
    2,  // the two bottom lines of each frame are never shown
    ImageLayout::kLengthLast,
    kBotMerlin,
};

}  // namespace shell
