# Build-time generators. Included by the top-level CMakeLists.txt; appends the
# generated module sources to MODULE_GENERATED.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${GENERATED_DIR})

# Statement grammar tables.
set(STMT_GRAMMAR_SOURCE ${CMAKE_SOURCE_DIR}/frame/grammar/durafit.grammar)
add_custom_command(
  OUTPUT ${GENERATED_DIR}/stmt_tables.h ${GENERATED_DIR}/stmt_tables.cpp
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/stmtgen.py ${STMT_GRAMMAR_SOURCE}
          --header ${GENERATED_DIR}/stmt_tables.h --source ${GENERATED_DIR}/stmt_tables.cpp
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/stmtgen.py ${STMT_GRAMMAR_SOURCE}
  COMMENT "Generating the statement grammar tables"
  VERBATIM)
list(APPEND MODULE_GENERATED ${GENERATED_DIR}/stmt_tables.h ${GENERATED_DIR}/stmt_tables.cpp)

# The generator's own tests.
add_test(NAME grammar_generator
         COMMAND ${Python3_EXECUTABLE} -m unittest discover -s ${CMAKE_SOURCE_DIR}/tests/unit/grammar -p "test_*.py"
         WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
set_tests_properties(grammar_generator PROPERTIES ENVIRONMENT "DURAFIT_SOURCE=${CMAKE_SOURCE_DIR}")
