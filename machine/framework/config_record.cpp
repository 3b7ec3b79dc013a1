#include "machine/framework/config_record.h"

#include <type_traits>

namespace machine {

// Passed to the core by whole copies.
static_assert(std::is_trivially_copyable_v<ConfigRecord>);

}  // namespace machine
