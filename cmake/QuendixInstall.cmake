# cmake --install: the public headers as they are included (<quendix/db/main_db.h>), the module
# libraries with the exported targets Quendix::<module>, the package files for
# find_package(Quendix 1 CONFIG COMPONENTS ...), and QuendixUpdater into bin/.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(QUENDIX_MODULES text globals_core globals help_objects db update elements)
set(configDestination ${CMAKE_INSTALL_LIBDIR}/cmake/Quendix)

# A Debug and a Release install share one prefix: the Debug libraries carry a "d"
# (libquendix_dbd.a), and each configuration's export file names its own.
# Each module's public headers are its HEADERS file set (quendix_public_headers).
foreach(module IN LISTS QUENDIX_MODULES)
  set_target_properties(quendix_${module} PROPERTIES DEBUG_POSTFIX d)
  install(TARGETS quendix_${module} EXPORT QuendixTargets
          ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT package
          FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT package)
endforeach()

install(EXPORT QuendixTargets NAMESPACE Quendix:: DESTINATION ${configDestination}
        COMPONENT package)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/QuendixConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/QuendixConfig.cmake INSTALL_DESTINATION ${configDestination})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/QuendixConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/QuendixConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/QuendixConfigVersion.cmake
        DESTINATION ${configDestination} COMPONENT package)

if(TARGET QuendixUpdater)
  install(TARGETS QuendixUpdater RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT updater)
endif()
