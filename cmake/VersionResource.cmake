# The project's version (project() in the top CMakeLists.txt, the one place
# it is set) in every Windows program and library, and in a file the
# packaging script reads.

# The version as four numbers for the resource: 3.0 gives 3,0,0,0.
set(_version_parts ${PROJECT_VERSION_MAJOR} ${PROJECT_VERSION_MINOR} ${PROJECT_VERSION_PATCH} ${PROJECT_VERSION_TWEAK})
set(AMBRELINK_VERSION_COMMAS "")
foreach(_part IN LISTS _version_parts)
    if(_part STREQUAL "")
        set(_part 0)
    endif()
    list(APPEND AMBRELINK_VERSION_COMMAS ${_part})
endforeach()
list(JOIN AMBRELINK_VERSION_COMMAS "," AMBRELINK_VERSION_COMMAS)

file(WRITE ${CMAKE_BINARY_DIR}/version.txt "${PROJECT_VERSION}\n")

# ambrelink_version_resource(TARGET DESCRIPTION): gives a Windows target a
# version resource naming it, its file and the project's version.
function(ambrelink_version_resource target description)
    if(NOT WIN32)
        return()
    endif()
    get_target_property(_type ${target} TYPE)
    if(_type STREQUAL "EXECUTABLE")
        set(AMBRELINK_VERSION_FILETYPE VFT_APP)
        set(AMBRELINK_VERSION_FILE ${target}.exe)
    else()
        set(AMBRELINK_VERSION_FILETYPE VFT_DLL)
        set(AMBRELINK_VERSION_FILE ${target}.dll)
    endif()
    set(AMBRELINK_VERSION_NAME ${target})
    set(AMBRELINK_VERSION_DESCRIPTION "${description}")
    set(_file ${CMAKE_BINARY_DIR}/generated/version-${target}.rc)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${_file} @ONLY)
    target_sources(${target} PRIVATE ${_file})
endfunction()
