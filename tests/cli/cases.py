"""The table of whole-program cases, one module per command family. One case serves both builds;
its `skip` says why a build cannot run it."""
import command_word_cases
import config_cases
import flyout_cases
import hardening_cases
import headless_cases
import list_cases
import log_cases
import mapping_session_cases
import notification_area_cases
import plan_cases
import tray_cases
import ui_host_cases

CASES = [case for family in (command_word_cases, plan_cases, list_cases, log_cases,
                             ui_host_cases, tray_cases, notification_area_cases, flyout_cases,
                             config_cases, mapping_session_cases, hardening_cases, headless_cases)
         for case in family.CASES]
