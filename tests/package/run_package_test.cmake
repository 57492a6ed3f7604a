# cmake -P script: install the package, then configure, build and run the consumer projects.
# Fails with the output of the step that failed; the scratch folder is removed either way.

function(runStep description)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output
                  ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    file(REMOVE_RECURSE ${WORK_DIR})
    message(FATAL_ERROR "${description} failed (${result}):\n${output}")
  endif()
  set(stepOutput "${output}" PARENT_SCOPE)
endfunction()

set(prefix ${WORK_DIR}/prefix)
set(consumerBuild ${WORK_DIR}/consumer)
file(REMOVE_RECURSE ${WORK_DIR})

runStep("installing the package"
  ${CMAKE_COMMAND} --install ${QUENDIX_BINARY_DIR} --prefix ${prefix} --component package)

# The installed package must stand alone: no path back into the sources or the build.
file(GLOB_RECURSE packageFiles ${prefix}/*.cmake)
foreach(file IN LISTS packageFiles)
  file(READ ${file} text)
  foreach(tree ${QUENDIX_SOURCE_DIR} ${QUENDIX_BINARY_DIR})
    string(FIND "${text}" "${tree}" position)
    if(NOT position EQUAL -1)
      file(REMOVE_RECURSE ${WORK_DIR})
      message(FATAL_ERROR "${file} refers to ${tree}")
    endif()
  endforeach()
endforeach()

# Only the interface is installed: the SQLite layer, the update transaction, the commit's
# steps, the journal, staged names and disk syncing stay inside (the consumer below compiles
# every header that is installed).
foreach(internal db/sqlite_connection.h db/sqlite_statement.h db/update_transaction.h
                 db/result_row.h db/release_replay.h update/file_sync.h update/update_commit.h
                 update/update_journal.h update/staged_paths.h update/staging_record.h)
  if(EXISTS ${prefix}/include/quendix/${internal})
    file(REMOVE_RECURSE ${WORK_DIR})
    message(FATAL_ERROR "the internal header ${internal} was installed")
  endif()
endforeach()

set(compilerSettings -G ${GENERATOR} -DCMAKE_CXX_COMPILER=${CXX_COMPILER})
# Through the environment: a list would fall apart on the command line.
if(CXX_COMPILER_LAUNCHER)
  string(REPLACE "|" ";" launcher "${CXX_COMPILER_LAUNCHER}")
  set(ENV{CMAKE_CXX_COMPILER_LAUNCHER} "${launcher}")
endif()
if(NOT BUILD_TYPE)
  set(BUILD_TYPE RelWithDebInfo)
endif()

runStep("configuring the consumer"
  ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR}/consumer -B ${consumerBuild} ${compilerSettings}
    -DCMAKE_BUILD_TYPE=${BUILD_TYPE} -DCMAKE_PREFIX_PATH=${prefix}
    -DQUENDIX_README=${QUENDIX_SOURCE_DIR}/README.md)
runStep("building the consumer" ${CMAKE_COMMAND} --build ${consumerBuild} --config ${BUILD_TYPE})
runStep("running the data-store consumer" ${consumerBuild}/db_only/quendix_db_only)
runStep("running the widget consumer" ${consumerBuild}/app/quendix_app)
message(STATUS "${stepOutput}")

# README's sample, run twice in one installation folder: the second run finds the school year
# and the teacher and adds neither again, and no run reports an error (type 1).
set(sampleRun ${WORK_DIR}/readme-sample)
file(MAKE_DIRECTORY ${sampleRun})
foreach(run first second)
  runStep("the ${run} run of README's sample"
    ${CMAKE_COMMAND} -E chdir ${sampleRun} ${consumerBuild}/readme_sample/quendix_readme_sample)
endforeach()
file(READ ${sampleRun}/logs/error.log sampleLog)
string(REGEX MATCHALL "teacher: [^\n]*" teachers "${sampleLog}")
string(REGEX MATCH "(^|\n)1 [^\n]*" sampleError "${sampleLog}")
if(NOT teachers STREQUAL "teacher: MU Maria Muster;teacher: MU Maria Muster" OR sampleError)
  file(REMOVE_RECURSE ${WORK_DIR})
  message(FATAL_ERROR "README's sample, run twice, did not list one teacher each time without "
                      "an error:\n${sampleLog}")
endif()

# A foreign project that adds the package's folder itself finds everything it needs.
runStep("configuring a project that adds the package folder"
  ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR}/subdirectory_user -B ${WORK_DIR}/subdirectory
    ${compilerSettings} -DQUENDIX_PACKAGE_DIR=${QUENDIX_SOURCE_DIR}/quendix)

file(REMOVE_RECURSE ${WORK_DIR})
