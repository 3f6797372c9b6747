import QtQuick
import QtQuick.Layouts
import QtQuick.Controls
import Tarn.Ui
import Tarn.App

// Log in or create an account from the Account tab, with the e-mail code step.
Card {
    id: form

    // The page's guard: follow-ups run only while the page lives.
    property var guard

    function submit(register) {
        if (AppState.busy)
            return
        const guard = form.guard
        AppState.loginTask(email.text.trim(), password.text, register).then((code) => {
            if (!guard.alive || code !== "")
                return
            password.clear()
            AppState.loadDevicesTask()
        })
    }

    function verify(typed) {
        if (AppState.busy)
            return
        const guard = form.guard
        AppState.verifyCodeTask(typed).then((code) => {
            if (guard.alive && code === "" && codeStep.field)
                codeStep.field.text = ""
        })
    }

    spacing: 12

    TarnTextField {
        id: email
        objectName: "accountEmail"
        width: parent.width
        placeholderText: qsTrId("email")
        inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
    }
    TarnTextField {
        id: password
        objectName: "accountPassword"
        width: parent.width
        placeholderText: qsTrId("password")
        echoMode: TextInput.Password
        passwordCharacter: "•"
        Accessible.passwordEdit: true
        onAccepted: form.submit(false)
    }
    RowLayout {
        width: parent.width
        spacing: 10
        FilledButton {
            objectName: "accountLoginButton"
            Layout.fillWidth: true
            // Full width: as tall as the other full-width buttons.
            implicitHeight: Brand.buttonHeight
            text: qsTrId("login")
            enabled: !AppState.busy
            onClicked: form.submit(false)
        }
        FilledButton {
            objectName: "accountRegisterButton"
            Layout.fillWidth: true
            implicitHeight: Brand.buttonHeight
            text: qsTrId("register")
            outlined: true
            enabled: !AppState.busy
            onClicked: form.submit(true)
        }
    }
    EmailCodeStep {
        id: codeStep
        width: parent.width
        onVerifyRequested: (typed) => form.verify(typed)
    }
}
