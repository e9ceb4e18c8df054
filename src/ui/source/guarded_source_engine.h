// A source engine that runs a step before every operation that changes the player's recording
// list or the card it reads: a task reading the list on its own readers stops there first.
#pragma once

#include <functional>
#include <memory>

#include "ui/source/source_engine.h"

namespace trackette {

std::unique_ptr<SourceEngine> GuardListChanges(std::unique_ptr<SourceEngine> engine,
                                               std::function<void()> before_change);

}  // namespace trackette
