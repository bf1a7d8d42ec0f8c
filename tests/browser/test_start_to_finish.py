"""One administrator's visit in a real browser, with the effect looked at through an ordinary ODBC program."""

import os
import subprocess
import tempfile

import pytest
from selenium import webdriver
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select, WebDriverWait

from support.server import RunningServer
from support.source import ADMINISTRATOR, PASSWORD, Source, configure_odbc


@pytest.fixture
def sample_source():
    configure_odbc(["sample"])
    source = Source("sample")
    source.create()
    source.execute(
        "create table sales.public.orders (number integer, customer varchar(40))",
        "insert into sales.public.orders values (1, 'Adams')",
        "create table stock (part varchar(40))",
        "insert into nordvale.system.user (username, password, description) values ('anna', 'first', 'Sales')",
    )
    yield source
    source.remove()


@pytest.fixture
def server(installed_html, sample_source):
    running = RunningServer()
    yield running
    running.stop()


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
        # A sanitizer that is preloaded for the driver manager is not meant for the browser.
        environment = {name: value for name, value in os.environ.items() if name != "LD_PRELOAD"}
        service = webdriver.chrome.service.Service("/usr/bin/chromedriver", env=environment)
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


def isql(user, password, statement):
    """What isql prints for the statement, run as that user."""
    result = subprocess.run(
        ["isql", "-b", "-d,", "sample", user, password],
        input=statement + "\n",
        capture_output=True,
        text=True,
        env=os.environ,
    )
    return result.stdout + result.stderr


def test_an_administrator_changes_a_user_and_a_right_and_takes_it_back(server, sample_source, browser):
    browser.get(f"http://{ADMINISTRATOR}:{PASSWORD}@localhost:{server.port}/")
    assert Select(field(browser, "initial_datasource")).first_selected_option.text == "sample"

    press(browser, "users")
    assert field(browser, "anna_password").get_attribute("value") == "first"
    field(browser, "anna_password").clear()
    field(browser, "anna_password").send_keys("it's new")
    field(browser, "__newuser").send_keys("bert")
    field(browser, "__newpass").send_keys("secret")
    press(browser, "submit_users")
    assert field(browser, "anna_password").get_attribute("value") == "it's new"
    assert field(browser, "bert_password").get_attribute("value") == "secret"

    # The users page ends in empty fields; leaving it by the menu must work all the same.
    press(browser, "rights")
    assert Select(field(browser, "isamuser")).first_selected_option.text == "anna"
    assert "Adams" not in isql("anna", "it's new", "select * from sales.public.orders")
    field(browser, "sales.public.orders_select").click()
    press(browser, "submit_selection")
    assert field(browser, "sales.public.orders_select").is_selected()
    assert not field(browser, "stock_select").is_selected()
    assert "Adams" in isql("anna", "it's new", "select * from sales.public.orders")

    press(browser, "rights_revoke")
    assert not field(browser, "sales.public.orders_select").is_selected()
    assert "Adams" not in isql("anna", "it's new", "select * from sales.public.orders")

    Select(field(browser, "isamuser")).select_by_visible_text("bert")
    press(browser, "rights_refresh")
    assert "Permissions currently allowed for user bert." in browser.find_element(By.TAG_NAME, "body").text
    press(browser, "rights_grant")
    assert field(browser, "stock_delete").is_selected()
    assert isql("bert", "secret", "delete from sales.public.orders").find("ERROR") < 0
    assert sample_source.rows("select * from sales.public.orders") == []


def test_the_reports_page_opens_and_leads_back(server, browser):
    browser.get(f"http://{ADMINISTRATOR}:{PASSWORD}@localhost:{server.port}/")
    press(browser, "reports")
    press(browser, "users")
    assert field(browser, "__newuser").is_displayed()


def test_enter_in_a_text_field_neither_submits_nor_loses_what_was_typed(server, sample_source, browser):
    browser.get(f"http://{ADMINISTRATOR}:{PASSWORD}@localhost:{server.port}/")
    press(browser, "users")
    sample_source.forget_statements()
    field(browser, "__newuser").send_keys("carl\n")
    assert field(browser, "__newuser").get_attribute("value") == "carl"
    assert sample_source.statements() == []
