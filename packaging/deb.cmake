# make deb: the Debian packages, by CPack from the install rules above. One package for the viewer
# and meshconvert, which need GLUT and Assimp (a few MB), one for tomo2mesh, which brings VTK and
# GDCM (several hundred MB with what they need): a person who only looks at meshes installs the
# first alone.
set(MESHVIEW_MAINTAINER "meshview developers <meshview@example.org>" CACHE STRING
    "The packages' Maintainer field")
set(MESHVIEW_DEB_RELEASE 1)
set(MESHVIEW_DEB_VERSION ${PROJECT_VERSION}-${MESHVIEW_DEB_RELEASE})

set(packages viewer meshview)
if(TARGET tomo2mesh)
  list(APPEND packages tomo2mesh meshview-tomo2mesh)
endif()
while(packages)
  list(POP_FRONT packages component package)
  install(FILES copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
  if(MESHVIEW_DEB)
    set(changelog ${CMAKE_CURRENT_BINARY_DIR}/${package}/changelog.Debian)
    configure_file(changelog.in ${changelog} @ONLY)
    execute_process(COMMAND gzip -9nf ${changelog} COMMAND_ERROR_IS_FATAL ANY)
    install(FILES ${changelog}.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
  endif()
endwhile()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME meshview)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${MESHVIEW_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
# Folders as Debian has them, whatever the umask of the one who builds.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL viewer)
if(TARGET tomo2mesh)
  list(APPEND CPACK_COMPONENTS_ALL tomo2mesh)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${MESHVIEW_DEB_RELEASE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
if(MESHVIEW_HOMEPAGE)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${MESHVIEW_HOMEPAGE})
endif()

set(CPACK_DEBIAN_VIEWER_PACKAGE_NAME meshview)
# The caption's typeface, Liberation Sans, which fontconfig gives for Arial; dpkg-shlibdeps adds the
# libraries' packages to it.
set(CPACK_DEBIAN_VIEWER_PACKAGE_DEPENDS fonts-liberation2)
set(CPACK_DEBIAN_VIEWER_PACKAGE_SUGGESTS meshview-tomo2mesh)
set(CPACK_COMPONENT_VIEWER_DESCRIPTION "viewer of a head's surface mesh
meshview shows one triangle mesh, the surface of a head reconstructed from a
tomography, in an OpenGL window: lit and faceted or as a wireframe, turning
about the vertical axis, in orthographic or perspective projection. The keys
F1 to F4, the arrows and Escape work it.
.
The package holds the viewer, the head it shows by default (the skin of the
Colin27 MRI, in /usr/share/meshview/dataTest.dat), and meshconvert, which
converts a triangle mesh in any format Assimp reads (STL, OBJ, PLY, glTF and
many more) to the viewer's file. tomo2mesh, which makes one from a CT or MRI
scan, is in meshview-tomo2mesh.")

set(CPACK_DEBIAN_TOMO2MESH_PACKAGE_NAME meshview-tomo2mesh)
set(CPACK_DEBIAN_TOMO2MESH_PACKAGE_SECTION science)
set(CPACK_DEBIAN_TOMO2MESH_PACKAGE_RECOMMENDS meshview)
set(CPACK_COMPONENT_TOMO2MESH_DESCRIPTION "head surface from a CT or MRI scan, for meshview
tomo2mesh reconstructs the skin of the head in a CT or MRI scan (NIfTI, a
folder of DICOM slices, NRRD or MetaImage) and writes it as the mesh file
that meshview shows. It is built on VTK and GDCM.")

include(CPack)
