#pragma once

#include <QString>
#include <optional>

namespace tindrel {

// A field check: none when the text is accepted, else the message to show.
using ValidationResult = std::optional<QString>;

} // namespace tindrel
