# Run as: cmake -DAPP_DIR=<app folder> -P check_layers.cmake
# Fails, listing each offending line, when a file under app/ includes a file
# of a layer above its own. An include names its folder from app/ ("core/...");
# a bare name is a file of the same folder or of app/ itself.
#
# Folder            may include from
# core/util, model  core/util, model
# core              the above, core
# repository        the above, repository
# provider          the above, provider
# services          the above, services
# shell             the above, shell
# documents, exchange
#                   the above, documents, exchange
# screens           the above, screens
# extras            the above, extras (the module App loads when needed)
# app/ itself       anything
# Any other folder fails the check until it is given its place here.
if(NOT APP_DIR)
    message(FATAL_ERROR "check_layers: APP_DIR is not set")
endif()

set(model_may "core/util" "model")
set(core_may ${model_may} "core")
set(repository_may ${core_may} "repository")
set(provider_may ${repository_may} "provider")
set(services_may ${provider_may} "services")
set(shell_may ${services_may} "shell")
set(output_may ${shell_may} "documents" "exchange")
set(screens_may ${output_may} "screens")
set(extras_may ${screens_may} "extras")

# The layer a path under app/ belongs to, by its leading folders.
function(layer_of rel out)
    if(rel MATCHES "^(core/util|model)/")
        set(${out} model PARENT_SCOPE)
    elseif(rel MATCHES "^core/")
        set(${out} core PARENT_SCOPE)
    elseif(rel MATCHES "^repository/")
        set(${out} repository PARENT_SCOPE)
    elseif(rel MATCHES "^provider/")
        set(${out} provider PARENT_SCOPE)
    elseif(rel MATCHES "^services/")
        set(${out} services PARENT_SCOPE)
    elseif(rel MATCHES "^shell/")
        set(${out} shell PARENT_SCOPE)
    elseif(rel MATCHES "^(documents|exchange)/")
        set(${out} output PARENT_SCOPE)
    elseif(rel MATCHES "^screens/")
        set(${out} screens PARENT_SCOPE)
    elseif(rel MATCHES "^extras/")
        set(${out} extras PARENT_SCOPE)
    elseif(rel MATCHES "^assets/" OR NOT rel MATCHES "/")
        set(${out} root PARENT_SCOPE)
    else()
        set(${out} unknown PARENT_SCOPE)
    endif()
endfunction()

file(GLOB_RECURSE files RELATIVE ${APP_DIR} ${APP_DIR}/*.cpp ${APP_DIR}/*.h)
set(faults)
foreach(rel ${files})
    layer_of(${rel} layer)
    if(layer STREQUAL "root")
        continue()
    endif()
    if(layer STREQUAL "unknown")
        # A new folder gets its place in the table above before its first file lands.
        list(APPEND faults "  app/${rel}: its folder has no layer in cmake/check_layers.cmake")
        continue()
    endif()
    get_filename_component(dir ${rel} DIRECTORY)
    file(STRINGS ${APP_DIR}/${rel} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
    foreach(line ${includes})
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" target "${line}")
        if(EXISTS ${APP_DIR}/${dir}/${target})
            # Found next to the including file first, as the compiler does.
            file(RELATIVE_PATH resolved ${APP_DIR} ${APP_DIR}/${dir}/${target})
        elseif(EXISTS ${APP_DIR}/${target})
            set(resolved ${target})
        else()
            continue() # not an app file (generated, or from another project)
        endif()
        set(allowed FALSE)
        foreach(prefix ${${layer}_may})
            if(resolved MATCHES "^${prefix}/")
                set(allowed TRUE)
                break()
            endif()
        endforeach()
        if(NOT allowed)
            list(APPEND faults "  app/${rel}: #include \"${target}\"")
        endif()
    endforeach()
endforeach()

if(faults)
    list(JOIN faults "\n" text)
    message(FATAL_ERROR "Layer check (see docs/ARCHITECTURE.md): an include from a layer above, or a folder with no layer:\n${text}")
endif()
