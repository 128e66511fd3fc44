# End-to-end window tests: a Python script (system /usr/bin/python3, which has
# pyatspi) that drives the built mirtavel under Xvfb through AT-SPI with the
# harness mirtavel_e2e.py. Screenshots land in <build>/e2e-artifacts/<name>/.
#
#   mirtavel_add_e2e_test(e2e_restore test_restore.py)
function(mirtavel_add_e2e_test name script)
  set(artifacts ${PROJECT_BINARY_DIR}/e2e-artifacts/${name})
  add_test(NAME ${name}
      COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/e2e/${script})
  set_tests_properties(${name} PROPERTIES
      LABELS e2e
      TIMEOUT 240
      ENVIRONMENT "PYTHONPATH=${CMAKE_CURRENT_SOURCE_DIR}/e2e;PYTHONDONTWRITEBYTECODE=1;MIRTAVEL_GUI=$<TARGET_FILE:mirtavel>;MIRTAVEL_CLI=$<TARGET_FILE:mirtavel-cli>;MIRTAVEL_E2E_ARTIFACTS=${artifacts};MIRTAVEL_NO_SHUTDOWN=1")
endfunction()
