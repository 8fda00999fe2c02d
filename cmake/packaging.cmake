# What ships: the .deb for Linux labs (CPack), the Windows bundle and its
# NSIS installer (cross-built, scripts/windows-build).
#
# Linux: the programs go to /usr/lib/deskmora with assets/ beside them, where
# the window looks for its icon; /usr/bin holds links to them.
if(NOT TARGET deskmora)
  # Without the GUI there is nothing to ship.
elseif(WIN32)
  # The icon and version inside deskmora.exe.
  set(DESKMORA_ICON ${PROJECT_SOURCE_DIR}/assets/app_icon.ico)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/deskmora.rc.in ${CMAKE_BINARY_DIR}/generated/deskmora.rc @ONLY)
  target_sources(deskmora PRIVATE ${CMAKE_BINARY_DIR}/generated/deskmora.rc)
  if(MSVC)
    # A GUI-subsystem program whose entry point is still main().
    target_link_options(deskmora PRIVATE /ENTRY:mainCRTStartup)
  endif()

  set(bundle ${CMAKE_BINARY_DIR}/bundle)
  # The libraries the programs load: Tcl, Tk and ICU (the rest is linked in).
  set(bundle_dlls)
  set(bundled_dlls)  # as they lie in the bundle
  string(REGEX MATCH "^[0-9]+" icu_major "${ICU_VERSION}")
  foreach(dll tcl86 tk86 icuuc${icu_major})
    find_file(dll_${dll} ${dll}.dll PATH_SUFFIXES bin NO_CACHE REQUIRED)
    list(APPEND bundle_dlls ${dll_${dll}})
    list(APPEND bundled_dlls ${bundle}/${dll}.dll)
  endforeach()
  # Tcl's and Tk's script libraries, where the start-up hook looks for them.
  get_filename_component(tcl_lib_dir "${TCL_LIBRARY}" DIRECTORY)
  get_filename_component(tk_lib_dir "${TK_LIBRARY}" DIRECTORY)
  set(tcl_scripts ${tcl_lib_dir}/tcl8.6)
  set(tk_scripts ${tk_lib_dir}/tk8.6)
  if(NOT EXISTS ${tcl_scripts}/init.tcl OR NOT EXISTS ${tk_scripts}/tk.tcl)
    message(FATAL_ERROR "Tcl/Tk script libraries not found beside ${TCL_LIBRARY} and ${TK_LIBRARY}")
  endif()
  # Tcl's modules (msgcat among them, which every prompt needs) live apart
  # from its script library; Tcl looks for them in tcl8/ beside it.
  set(tcl_modules ${tcl_lib_dir}/tcl8)
  file(GLOB msgcat_module ${tcl_modules}/8.*/msgcat-*.tm)
  if(NOT msgcat_module)
    message(FATAL_ERROR "Tcl's msgcat module not found in ${tcl_modules}")
  endif()
  # The Thai font the Linux build draws with (Debian's fonts-tlwg-laksaman):
  # Windows has it nowhere, so it ships in fonts/ with its licence, and the
  # console registers it for its own process at start.
  set(DESKMORA_THAI_FONT_DIR /usr/share/fonts/truetype/tlwg CACHE PATH "Laksaman's font files")
  set(DESKMORA_THAI_FONT_COPYRIGHT /usr/share/doc/fonts-tlwg-laksaman-ttf/copyright
      CACHE FILEPATH "The Debian copyright file of Laksaman's font files")
  file(GLOB thai_fonts ${DESKMORA_THAI_FONT_DIR}/Laksaman*.ttf ${DESKMORA_THAI_FONT_DIR}/Laksaman*.otf)
  if(NOT thai_fonts OR NOT EXISTS ${DESKMORA_THAI_FONT_COPYRIGHT})
    message(FATAL_ERROR "Laksaman not found in ${DESKMORA_THAI_FONT_DIR} with ${DESKMORA_THAI_FONT_COPYRIGHT} "
                        "(apt-get install fonts-tlwg-laksaman)")
  endif()
  # Its licence is GPL-2+ with the font exception; the copyright file points
  # at the GPL's text, which goes beside it.
  set(gpl2_text /usr/share/common-licenses/GPL-2)
  add_custom_target(windows_bundle
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${bundle}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${bundle}/tcl ${bundle}/assets ${bundle}/fonts
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:deskmora> $<TARGET_FILE:deskmora-lan> ${bundle_dlls} ${bundle}
    # The debug sections are most of each file's size and no use to a school.
    COMMAND ${CMAKE_STRIP} --strip-debug ${bundle}/deskmora.exe ${bundle}/deskmora-lan.exe ${bundled_dlls}
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${tcl_scripts} ${bundle}/tcl/tcl8.6
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${tcl_modules} ${bundle}/tcl/tcl8
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${tk_scripts} ${bundle}/tcl/tk8.6
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/assets ${bundle}/assets
    COMMAND ${CMAKE_COMMAND} -E copy ${thai_fonts} ${bundle}/fonts
    COMMAND ${CMAKE_COMMAND} -E copy ${DESKMORA_THAI_FONT_COPYRIGHT} ${bundle}/fonts/Laksaman-copyright.txt
    COMMAND ${CMAKE_COMMAND} -E copy ${gpl2_text} ${bundle}/fonts/GPL-2.txt
    DEPENDS deskmora deskmora-lan
    COMMENT "Windows bundle in ${bundle}"
    VERBATIM)
  # The student agent's own bundle: the program, the ICU library it links
  # (the text rules it shares with the console) and the Thai font it
  # registers for its windows, as a lab installs it on each computer.
  if(TARGET deskmora-agent)
    set(agent_bundle ${CMAKE_BINARY_DIR}/agent-bundle)
    add_custom_target(windows_agent_bundle
      COMMAND ${CMAKE_COMMAND} -E rm -rf ${agent_bundle}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${agent_bundle}/fonts
      COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:deskmora-agent> ${dll_icuuc${icu_major}} ${agent_bundle}
      COMMAND ${CMAKE_STRIP} --strip-debug ${agent_bundle}/deskmora-agent.exe ${agent_bundle}/icuuc${icu_major}.dll
      COMMAND ${CMAKE_COMMAND} -E copy ${thai_fonts} ${agent_bundle}/fonts
      COMMAND ${CMAKE_COMMAND} -E copy ${DESKMORA_THAI_FONT_COPYRIGHT} ${agent_bundle}/fonts/Laksaman-copyright.txt
      COMMAND ${CMAKE_COMMAND} -E copy ${gpl2_text} ${agent_bundle}/fonts/GPL-2.txt
      DEPENDS deskmora-agent
      COMMENT "Windows agent bundle in ${agent_bundle}"
      VERBATIM)
  endif()
  find_program(MAKENSIS makensis)
  if(MAKENSIS)
    set(installer ${CMAKE_BINARY_DIR}/deskmora-${PROJECT_VERSION}-setup.exe)
    add_custom_target(windows_installer
      COMMAND ${MAKENSIS} -V2 -INPUTCHARSET UTF8 -DVERSION=${PROJECT_VERSION} -DBUNDLE=${bundle} -DOUTFILE=${installer}
              ${PROJECT_SOURCE_DIR}/packaging/windows/deskmora.nsi
      DEPENDS windows_bundle ${PROJECT_SOURCE_DIR}/packaging/windows/deskmora.nsi
              ${PROJECT_SOURCE_DIR}/packaging/windows/command_line.nsh
              ${PROJECT_SOURCE_DIR}/packaging/windows/access_key.nsh
              ${PROJECT_SOURCE_DIR}/packaging/windows/sha256.nsh
      COMMENT "NSIS installer ${installer}"
      VERBATIM)
    if(TARGET windows_agent_bundle)
      # One for each student computer: the agent, its settings, its
      # firewall rules and its service.
      set(agent_installer ${CMAKE_BINARY_DIR}/deskmora-agent-${PROJECT_VERSION}-setup.exe)
      add_custom_target(windows_agent_installer
        COMMAND ${MAKENSIS} -V2 -INPUTCHARSET UTF8 -DVERSION=${PROJECT_VERSION} -DBUNDLE=${agent_bundle}
                -DOUTFILE=${agent_installer} ${PROJECT_SOURCE_DIR}/packaging/windows/deskmora-agent.nsi
        DEPENDS windows_agent_bundle ${PROJECT_SOURCE_DIR}/packaging/windows/deskmora-agent.nsi
                ${PROJECT_SOURCE_DIR}/packaging/windows/command_line.nsh
                ${PROJECT_SOURCE_DIR}/packaging/windows/quoted_argument.nsh
                ${PROJECT_SOURCE_DIR}/packaging/windows/access_key.nsh
                ${PROJECT_SOURCE_DIR}/packaging/windows/sha256.nsh
        COMMENT "NSIS installer ${agent_installer}"
        VERBATIM)
    endif()
  endif()
elseif(UNIX)
  # Two packages: deskmora (the console, for the teacher's computer) and
  # deskmora-agent (for each student computer).
  include(GNUInstallDirs)
  set(program_dir ${CMAKE_INSTALL_LIBDIR}/deskmora)
  if(CMAKE_INSTALL_LIBDIR MATCHES "^lib/")
    set(program_dir lib/deskmora)  # one place whatever the multiarch folder
  endif()
  install(TARGETS deskmora deskmora-lan RUNTIME DESTINATION ${program_dir} COMPONENT console)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/assets/ DESTINATION ${program_dir}/assets COMPONENT console)
  foreach(program deskmora deskmora-lan)
    install(CODE "file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
      file(CREATE_LINK ../${program_dir}/${program}
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\" SYMBOLIC)" COMPONENT console)
  endforeach()
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/linux/deskmora.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT console)
  install(FILES ${PROJECT_SOURCE_DIR}/assets/app_icon.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps RENAME deskmora.png COMPONENT console)
  # What a Debian maintainer looks for beside the programs: their manual
  # pages and the changelog, compressed as Debian policy wants (-n: no name
  # or time stamp, so the same sources make the same package), and the
  # copyright file.
  set(package_docs ${CMAKE_BINARY_DIR}/generated/packaging)
  set(compressed_docs)
  foreach(doc deskmora.1 deskmora-lan.1 changelog)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/linux/${doc}.in ${package_docs}/${doc} @ONLY)
    add_custom_command(OUTPUT ${package_docs}/${doc}.gz
      COMMAND gzip -9nkf ${package_docs}/${doc}
      DEPENDS ${package_docs}/${doc}
      VERBATIM)
    list(APPEND compressed_docs ${package_docs}/${doc}.gz)
  endforeach()
  add_custom_target(linux_package_docs ALL DEPENDS ${compressed_docs})
  install(FILES ${package_docs}/deskmora.1.gz ${package_docs}/deskmora-lan.1.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT console)
  install(FILES ${package_docs}/changelog.gz ${PROJECT_SOURCE_DIR}/packaging/linux/copyright
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/deskmora COMPONENT console)  # the package's name

  # The agent: the program, its system service's unit (stopped until the
  # set-up has written a configuration), the session helper's autostart entry
  # for every X session, and its man page.
  set(agent_packaging ${PROJECT_SOURCE_DIR}/packaging/linux/agent)
  install(TARGETS deskmora-agent RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT agent)
  install(FILES ${agent_packaging}/deskmora-agent.service DESTINATION lib/systemd/system COMPONENT agent)
  install(FILES ${agent_packaging}/deskmora-agent-session.desktop DESTINATION /etc/xdg/autostart COMPONENT agent)
  set(agent_man ${CMAKE_BINARY_DIR}/generated/deskmora-agent.8.gz)
  add_custom_command(OUTPUT ${agent_man}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
    COMMAND gzip -9 -n -c ${agent_packaging}/deskmora-agent.8 > ${agent_man}
    DEPENDS ${agent_packaging}/deskmora-agent.8
    COMMENT "man page deskmora-agent(8)")
  add_custom_target(deskmora_agent_man ALL DEPENDS ${agent_man})
  install(FILES ${agent_man} DESTINATION ${CMAKE_INSTALL_MANDIR}/man8 COMPONENT agent)

  set(CPACK_GENERATOR DEB)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL console agent)
  set(CPACK_PACKAGE_NAME deskmora)
  set(CPACK_PACKAGE_VENDOR Quorvane)
  set(CPACK_PACKAGE_CONTACT "Quorvane <deskmora@quorvane.invalid>")
  # Each package's summary is the first line of its description.
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_STRIP_FILES ON)

  set(CPACK_DEBIAN_CONSOLE_PACKAGE_NAME deskmora)
  set(CPACK_DEBIAN_CONSOLE_PACKAGE_SECTION education)
  # The window's Thai texts are drawn in TH SarabunPSK.
  set(CPACK_DEBIAN_CONSOLE_PACKAGE_DEPENDS "fonts-tlwg-laksaman")
  # The summary, then the extended description in lines of at most 80
  # characters as Debian wants.
  string(JOIN "\n" CPACK_DEBIAN_CONSOLE_DESCRIPTION
         "Teacher's console for a school computer lab"
         "Deskmora finds the classroom's student agents on the LAN and shows a card"
         "with a picture of each student's screen. The teacher sends the chosen"
         "computers a message, locks and unlocks their screens, restarts or shuts"
         "them down, takes the attendance and, when a student allows it, controls"
         "one computer from a live view. Every request is signed with the"
         "classroom access key."
         "."
         "deskmora-lan speaks the same protocol on the command line, for checks"
         "and for people who build or debug student agents.")

  set(CPACK_DEBIAN_AGENT_PACKAGE_NAME deskmora-agent)
  set(CPACK_DEBIAN_AGENT_PACKAGE_SECTION admin)
  # The lock and the student's windows draw Thai in TH SarabunPSK too.
  set(CPACK_DEBIAN_AGENT_PACKAGE_DEPENDS "fonts-tlwg-laksaman")
  string(JOIN "\n" CPACK_DEBIAN_AGENT_DESCRIPTION
         "Student computer's agent for the Deskmora teacher's console"
         "A system service that answers the teacher's console on the LAN, and a"
         "helper in each student's X session that shows the teacher's messages and"
         "the lock, sends the screen and takes input with the student's consent.")
  set(CPACK_DEBIAN_AGENT_PACKAGE_CONTROL_EXTRA
      ${agent_packaging}/postinst ${agent_packaging}/prerm ${agent_packaging}/postrm ${agent_packaging}/conffiles)
  set(CPACK_DEBIAN_AGENT_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  include(CPack)
endif()
