#pragma once
// Included first by every public header of the component Quendix::help_objects, whose target alone
// defines QUENDIX_COMPONENT_HELP_OBJECTS: a program that includes one without the component stops
// here, by its name, rather than at link time with undefined references.
#ifndef QUENDIX_COMPONENT_HELP_OBJECTS
#error \
    "This header belongs to the Quendix component help_objects: add help_objects to the components of find_package(Quendix) and link Quendix::help_objects."
#endif
