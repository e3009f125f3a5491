# The libraries the login and token tools use; the CGI program links none of them.
# POSIX: libcurl is not linked: net/http_curl.cpp loads it at the first network request (the headers
# give only its types). libcrypto is linked statically, and only its digest piece comes in, so that
# starting a tool costs no shared-library loading beyond the C runtime.
# Windows: WinHTTP and BCrypt, the system's own; everything else static, no DLL beside the tools.
if(WIN32)
  # The JSON library is header-only: the build's own copy of its headers, so that the cross
  # compiler does not see the rest of the host's /usr/include.
  find_path(nlohmann_host_include nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH
            REQUIRED)
  set(nlohmann_copy ${PROJECT_BINARY_DIR}/third_party/include)
  file(COPY ${nlohmann_host_include}/nlohmann DESTINATION ${nlohmann_copy})
  add_library(nlohmann_json_headers INTERFACE)
  target_include_directories(nlohmann_json_headers SYSTEM INTERFACE ${nlohmann_copy})
  add_library(nlohmann_json::nlohmann_json ALIAS nlohmann_json_headers)
else()
  find_package(CURL REQUIRED)
  set(OPENSSL_USE_STATIC_LIBS TRUE)
  find_package(OpenSSL REQUIRED COMPONENTS Crypto)
  find_package(nlohmann_json 3 REQUIRED)
endif()
