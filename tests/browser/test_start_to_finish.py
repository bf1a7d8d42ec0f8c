"""One administrator's visit in a real browser, with the effect looked at through an ordinary ODBC program."""

import os
import subprocess
import tempfile

import pytest
from selenium import webdriver
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select, WebDriverWait

from support.kinds import NAME, ORDERS, STOCK
from support.pages import quoted_name
from support.server import uninstrumented
from support.source import ADMINISTRATOR, PASSWORD


@pytest.fixture
def start_page(kinds_server, either):
    """Its address, for a browser that is to log in as the administrator."""
    return f"http://{ADMINISTRATOR}:{PASSWORD}@localhost:{kinds_server.port}/"


@pytest.fixture
def browser():
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    with tempfile.TemporaryDirectory() as profile:
        for argument in (
            "--headless",
            "--no-sandbox",
            "--disable-gpu",
            "--disable-dev-shm-usage",
            "--disable-background-networking",
            "--disable-component-update",
            "--disable-sync",
            "--no-first-run",
            "--window-size=1200,900",
            f"--user-data-dir={profile}",
        ):
            options.add_argument(argument)
        service = webdriver.chrome.service.Service("/usr/bin/chromedriver", env=uninstrumented())
        driver = webdriver.Chrome(service=service, options=options)
        yield driver
        driver.quit()


def press(browser, name):
    """Presses the button and waits for the page that answers. A hidden field may bear the button's name too."""
    button = browser.find_element(By.CSS_SELECTOR, f"input[name={name}]:not([type=hidden])")
    button.click()
    WebDriverWait(browser, 20).until(lambda _: is_gone(button))
    WebDriverWait(browser, 20).until(lambda b: b.execute_script("return document.readyState") == "complete")


def is_gone(element):
    try:
        element.is_enabled()
        return False
    except Exception:  # stale, or the page is between two documents
        return True


def field(browser, name):
    return browser.find_element(By.NAME, name)


def box(browser, table, privilege):
    return field(browser, f"{'.'.join(table)}_{privilege}")


@pytest.fixture
def isql(either):
    """Runs a statement as a user; gives what isql prints."""

    def run(user, password, statement):
        result = subprocess.run(
            ["isql", "-b", "-d,", NAME, user, password],
            input=statement + "\n",
            capture_output=True,
            text=True,
            env={**os.environ, **either.environment},
        )
        return result.stdout + result.stderr

    return run


def test_an_administrator_changes_a_user_and_a_right_and_takes_it_back(start_page, either, isql, browser):
    orders = quoted_name(ORDERS)
    either.fill(ORDERS, "Adams")
    browser.get(start_page)
    assert Select(field(browser, "initial_datasource")).first_selected_option.text == NAME

    press(browser, "users")
    assert field(browser, "Abe_password").get_attribute("value") == either.shown_password("honest")
    field(browser, "Abe_password").clear()
    field(browser, "Abe_password").send_keys("it's new")
    field(browser, "__newuser").send_keys("zoe")
    field(browser, "__newpass").send_keys("secret")
    press(browser, "submit_users")
    assert field(browser, "Abe_password").get_attribute("value") == either.shown_password("it's new")
    assert field(browser, "zoe_password").get_attribute("value") == either.shown_password("secret")

    # The users page ends in empty fields; leaving it by the menu must work all the same.
    press(browser, "rights")
    assert Select(field(browser, "isamuser")).first_selected_option.text == "Abe"
    assert "Adams" not in isql("Abe", "it's new", f"select * from {orders}")
    box(browser, ORDERS, "select").click()
    press(browser, "submit_selection")
    assert box(browser, ORDERS, "select").is_selected()
    assert not box(browser, STOCK, "select").is_selected()
    assert "Adams" in isql("Abe", "it's new", f"select * from {orders}")

    press(browser, "rights_revoke")
    assert not box(browser, ORDERS, "select").is_selected()
    assert "Adams" not in isql("Abe", "it's new", f"select * from {orders}")

    Select(field(browser, "isamuser")).select_by_visible_text("zoe")
    press(browser, "rights_refresh")
    assert "Permissions currently allowed for user zoe." in browser.find_element(By.TAG_NAME, "body").text
    press(browser, "rights_grant")
    assert box(browser, STOCK, "delete").is_selected()
    assert "ERROR" not in isql("zoe", "secret", f"delete from {orders}")
    assert either.count(ORDERS) == 0


def test_the_reports_page_opens_and_leads_back(start_page, browser):
    browser.get(start_page)
    press(browser, "reports")
    press(browser, "users")
    assert field(browser, "__newuser").is_displayed()


def test_enter_in_a_text_field_neither_submits_nor_loses_what_was_typed(start_page, browser):
    browser.get(start_page)
    press(browser, "users")
    typed = field(browser, "__newuser")
    typed.send_keys("carl\n")
    # Of a page that another one has replaced no element can be read.
    assert typed.get_attribute("value") == "carl"
    press(browser, "refresh_users")
    assert not browser.find_elements(By.NAME, "carl_password")
