#pragma once
// Included first by every public header of the component Quendix::text, whose target alone defines
// QUENDIX_COMPONENT_TEXT: a program that includes one without the component stops here, by its
// name, rather than at link time with undefined references.
#ifndef QUENDIX_COMPONENT_TEXT
#error \
    "This header belongs to the Quendix component text: add text to the components of find_package(Quendix) and link Quendix::text."
#endif
