#pragma once

// Marks what libformlet (and the test kit's library) exports. The libraries are compiled with
// hidden visibility, so only the classes and functions the public headers mark with
// FORMLET_EXPORT are seen by programs; everything else of the engine stays inside.
#define FORMLET_EXPORT __attribute__((visibility("default")))
