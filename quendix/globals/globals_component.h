#pragma once
// Included first by every public header of the component Quendix::globals, whose target alone
// defines QUENDIX_COMPONENT_GLOBALS: a program that includes one without the component stops here,
// by its name, rather than at link time with undefined references.
#ifndef QUENDIX_COMPONENT_GLOBALS
#error \
    "This header belongs to the Quendix component globals: add globals to the components of find_package(Quendix) and link Quendix::globals."
#endif
