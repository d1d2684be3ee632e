# The configure step stops on a refused start URL and says why: a loopback
# address in a release build, and any address the rule refuses outright;
# and on a further top-level origin that is not https://HOST[:PORT].
#   cmake -P check_refusal.cmake
# Run as a child with -DURL=... -DDEVELOPMENT=..., it applies the rule once.
cmake_policy(SET CMP0007 NEW)
if(DEFINED URL)
  include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/start_url_rule.cmake)
  zq_require_start_url("${URL}" "${DEVELOPMENT}")
  return()
endif()
if(DEFINED ORIGINS)
  include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/start_url_rule.cmake)
  string(REPLACE "," ";" ORIGINS "${ORIGINS}")
  zq_require_extra_origins("${ORIGINS}")
  return()
endif()

set(failures 0)
# url | development build | configures | words the refusal must hold
set(cases
  "http://127.0.0.1:8080/start.html|FALSE|no|release build"
  "http://localhost/|FALSE|no|-DZQ_DEBUG=ON"
  "http://127.0.0.1:8080/start.html|TRUE|yes|"
  "https://apps.zendrikquarv.example/|FALSE|yes|"
  "file:///srv/index.html|FALSE|yes|"
  "http://apps.zendrikquarv.example/|TRUE|no|is refused")
foreach(row IN LISTS cases)
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 url)
  list(GET fields 1 development)
  list(GET fields 2 configures)
  list(LENGTH fields n)
  set(words "")
  if(n GREATER 3)
    list(GET fields 3 words)
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -DURL=${url} -DDEVELOPMENT=${development}
                          -P ${CMAKE_CURRENT_LIST_FILE}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(configures STREQUAL "yes" AND NOT status EQUAL 0)
    message("FAIL ${url} (development ${development}) was refused: ${out}")
    math(EXPR failures "${failures} + 1")
  elseif(configures STREQUAL "no" AND status EQUAL 0)
    message("FAIL ${url} (development ${development}) was taken")
    math(EXPR failures "${failures} + 1")
  elseif(NOT words STREQUAL "")
    string(REGEX REPLACE "[ \n]+" " " flat "${out}")
    string(FIND "${flat}" "${words}" at)
    if(at EQUAL -1)
      message("FAIL ${url}: the refusal does not say \"${words}\": ${out}")
      math(EXPR failures "${failures} + 1")
    endif()
  endif()
endforeach()
# Further origins, comma-separated here | configures
set(origin_cases
  "https://signin.zendrikquarv.example|yes"
  "https://signin.zendrikquarv.example:8443,https://b.example|yes"
  "https://signin.zendrikquarv.example/path|no"
  "http://signin.zendrikquarv.example|no"
  "https://user@signin.zendrikquarv.example|no"
  "file:///srv/index.html|no")
foreach(row IN LISTS origin_cases)
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 origins)
  list(GET fields 1 configures)
  execute_process(COMMAND ${CMAKE_COMMAND} -DORIGINS=${origins} -P ${CMAKE_CURRENT_LIST_FILE}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if((configures STREQUAL "yes") AND NOT (status EQUAL 0))
    message("FAIL further origins ${origins} were refused: ${out}")
    math(EXPR failures "${failures} + 1")
  elseif((configures STREQUAL "no") AND (status EQUAL 0))
    message("FAIL further origins ${origins} were taken")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} cases failed")
endif()
message("refusals as expected")
