// Symbol visibility for the host runtime library.
//
// The plug-in is built with hidden visibility so that it exports nothing but its
// entry point; everything it uses from the host runtime (functions, static data,
// vtables and type information of the host's classes) must therefore be marked
// as default-visible here, or the plug-in would get private copies of them.
#pragma once

#define TARVOLIN_API __attribute__((visibility("default")))
