// What every step of the program works on: the console and the fact store.
// All state that outlives one operation is a fact; there are no globals.
#pragma once

#include "console/console.h"
#include "kb/fact_store.h"

namespace console {

struct Session {
  Console& con;
  kb::FactStore& facts;
};

}  // namespace console
