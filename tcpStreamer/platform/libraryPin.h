#pragma once
// Once the library runs a thread of its own it must stay mapped: a host that
// unloads it (or exits) while that thread still runs would otherwise leave the
// thread executing unmapped code.

namespace kovra::platform {

// Makes the module that holds this code unloadable for the rest of the
// process. Harmless when called again, and when the code is linked into the
// program itself rather than loaded as a library.
void pinLibraryInMemory();

}  // namespace kovra::platform
