#pragma once
// Included first by every public header of the component Quendix::elements, whose target alone
// defines QUENDIX_COMPONENT_ELEMENTS: a program that includes one without the component stops here,
// by its name, rather than at link time with undefined references.
#ifndef QUENDIX_COMPONENT_ELEMENTS
#error \
    "This header belongs to the Quendix component elements: add elements to the components of find_package(Quendix) and link Quendix::elements."
#endif
